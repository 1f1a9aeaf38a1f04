#include "BuildControls.h"

#include "ui/Controls.h"
#include "AlignLayout.h"
#include "form/Drops.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QWebEngineView>


namespace quendrel {

namespace {

using enum Kind;
using enum Align;
using enum FontKind;

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

void setColour(QWidget& widget, QPalette::ColorRole role, TColor colour)
{
    QPalette palette = widget.palette();
    palette.setColor(role, ToQColor(colour));
    widget.setPalette(palette);
}

void setUpForm(QWidget& form, const ControlRow& row)
{
    form.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    form.setWindowTitle(fromUtf8(row.caption));
    form.move(row.left, row.top);
    form.setFixedSize(row.width, row.height);
    form.setFont(FormFont());
    setColour(form, QPalette::Window, ColourOf(row));
    form.setAutoFillBackground(true);
}

QFileDialog* makeOpenDialog(QWidget& owner)
{
    auto* dialog = new QFileDialog(&owner);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setSizeGripEnabled(true);
    QFileDialog::Options options = QFileDialog::HideNameFilterDetails;
#ifndef Q_OS_WIN
    // The platforms' own dialogs match filter patterns with the file
    // system's case rules; Qt's dialog takes the case-blind glob as it is.
    options |= QFileDialog::DontUseNativeDialog;
#endif
    dialog->setOptions(options);
    return dialog;
}

QWidget* makeControl(const ControlRow& row, QWidget& parent)
{
    switch (row.kind) {
    case TPanel: {
        auto* panel = new quendrel::Panel(&parent);
        panel->setCaption(fromUtf8(row.caption));
        panel->setCaptionAlignment(row.flags & LeftJustify ? Qt::AlignLeft : Qt::AlignHCenter);
        panel->setBevel(!(row.flags & NoBevel));
        setColour(*panel, QPalette::Window, ColourOf(row));
        return panel;
    }
    case TSpeedButton: {
        auto* button = new QToolButton(&parent);
        button->setText(fromUtf8(row.caption));
        button->setAutoRaise(true); // flat
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFocusPolicy(Qt::NoFocus); // a speed button never takes the focus
        if (row.font == SystemBold)
            setColour(*button, QPalette::ButtonText, clBlack);
        return button;
    }
    case TPageControl: {
        auto* pages = new QTabWidget(&parent);
        pages->setUsesScrollButtons(false);
        setColour(*pages, QPalette::Window, ColourOf(row));
        pages->setAutoFillBackground(true); // beside the tabs too
        // A VCL page sits 4 pixels inside the page control on each side;
        // the style's frame takes 2 of them.
        if (auto* stack = pages->findChild<QStackedWidget*>())
            stack->setContentsMargins(2, 2, 2, 2);
        return pages;
    }
    case TTabSheet: {
        auto* sheet = new QWidget;
        // A page's parent is a page control (CheckControlTable).
        static_cast<QTabWidget&>(parent).addTab(sheet, fromUtf8(row.caption));
        // Drops on a page's lists come to the page: the lists take none.
        sheet->setAcceptDrops(TakesDrops(row.name));
        return sheet;
    }
    case TListBox: {
        auto* list = new quendrel::ListBox(&parent, ListItemHeight);
        setColour(*list, QPalette::Base, ColourOf(row));
        return list;
    }
    case TEdit: {
        auto* edit = new QLineEdit(&parent);
        edit->setText(fromUtf8(row.caption));
        if (row.colour != clDefault)
            setColour(*edit, QPalette::Base, row.colour);
        return edit;
    }
    case TMemo: {
        auto* memo = new QTextEdit(&parent);
        memo->setAcceptRichText(false);
        memo->setPlainText(fromUtf8(row.caption));
        memo->setReadOnly(row.flags & ReadOnly);
        memo->setFrameShape(QFrame::NoFrame);
        // Should the lines not fit (a font that wraps them), the rest stays
        // within reach.
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A windowed control: Tab comes to it and goes on from it.
        memo->setFocusPolicy(Qt::StrongFocus);
        memo->setTabChangesFocus(true);
        setColour(*memo, QPalette::Base, ColourOf(row));
        // Lines about one font height apart, as SimSun's 12-pixel cells
        // stand: the CJK fonts that stand in for it have more leading, and
        // the ten lines would not fit the memo's 129 pixels.
        memo->document()->setDocumentMargin(1);
        QTextCursor all(memo->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat lines;
        lines.setLineHeight(12.6, QTextBlockFormat::FixedHeight);
        all.mergeBlockFormat(lines);
        return memo;
    }
    case TWebBrowser:
        return new QWebEngineView(&parent);
    case TOpenDialog:
        return makeOpenDialog(parent);
    case TForm: // the first row alone (CheckControlTable), which setUpForm takes
        break;
    }
    return nullptr;
}

void dock(QWidget& child, QWidget& parent, const ControlRow& row)
{
    auto* layout = dynamic_cast<AlignLayout*>(parent.layout());
    if (!layout)
        layout = new AlignLayout(&parent);
    layout->addAligned(&child, row.align, row.extent());
}

} // namespace

QHash<QString, QWidget*> BuildControls(QWidget& form, std::span<const ControlRow> rows)
{
    CheckControlTable(rows);
    QHash<QString, QWidget*> controls;
    for (const ControlRow& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        QWidget* control = &form;
        if (!row.parent) {
            setUpForm(form, row);
        } else {
            QWidget& parent = *controls.value(QString::fromLatin1(row.parent));
            control = makeControl(row, parent);
            if (row.kind != TTabSheet && row.kind != TOpenDialog) {
                control->setGeometry(row.left, row.top, row.width, row.height);
                if (row.align != alNone)
                    dock(*control, parent, row);
                if (row.flags & Hidden)
                    control->hide();
            }
            control->setFont(row.font == SystemBold ? SystemBoldFont() : FormFont());
            control->setEnabled(!(row.flags & Disabled));
            if (row.flags & HandPoint)
                control->setCursor(Qt::PointingHandCursor);
        }
        control->setObjectName(name);
        controls.insert(name, control);
    }
    return controls;
}

} // namespace quendrel
