/*
 * Holds the main window's control table and turns its rows into Qt widgets. BuildControls walks
 * the rows in order and finds each parent by name among the widgets already built, so a parent's
 * row must come earlier. The row without a parent sets up the form; every other row is built by
 * makeControl, placed, docked through an AlignLayout when aligned, and then given its font,
 * enabled state and cursor. A table that breaks these rules throws std::logic_error: an unknown or
 * later parent, a page outside a page control, or a second form.
 */
#include "Layout.h"

#include "WebLinks.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QWebEngineView>

#include <array>
#include <stdexcept>

namespace quendrel {

namespace {

// The memo's text as one string. Each empty QString adds a blank line between the joined lines.
const QString AboutLines = QStringList{
    QStringLiteral("软件名称：Quendrel"),
    QStringLiteral("软件版本：1.0"),
    QStringLiteral("设计：    Harvilo"),
    QString(),
    QStringLiteral("运行环境：Windows系统"),
    QString(),
    QString(),
    QStringLiteral("软件设计非常简单，因此功能也是一样简单，"),
    QStringLiteral("但基本功能都可以做到了，如果有需要的话，"),
    QStringLiteral("我会继续完善下去."),
}.join(QLatin1Char('\n'));

using enum Kind;
using enum Align;
using enum FontKind;

// clang-format off
// Columns: name, class, parent, align, left, top, width, height, caption,
// colour (0x00BBGGRR in decimal), font, flags.
const std::array<ControlRow, 30> Rows{{
    {"Form1",         TForm,        nullptr,        alNone,   207, 101, 490, 407, QStringLiteral("Form1"),       2284998,   OfForm,     0},
    {"Panel2",        TPanel,       "Form1",        alTop,      0,   0, 490,  33, QStringLiteral("Harvilo-----Quendrel v1.0"), 2279133,   OfForm,     0},
    {"SpeedButton3",  TSpeedButton, "Panel2",       alNone,   455,   3,  33,  28, QStringLiteral("X"),           clDefault, SystemBold, 0},
    {"SpeedButton13", TSpeedButton, "Panel2",       alNone,   421,   3,  33,  28, QStringLiteral("_"),           clDefault, SystemBold, 0},
    {"SpeedButton16", TSpeedButton, "Panel2",       alNone,     2,   2,  87,  28, QStringLiteral("我的主页"),        clDefault, OfForm,     0},
    {"PageControl1",  TPageControl, "Form1",        alClient,   0,  33, 490, 325, QString(),                     clDefault, OfForm,     0},
    {"TabSheet1",     TTabSheet,    "PageControl1", alNone,     0,   0,   0,   0, QStringLiteral("Exe --> Swf"), clDefault, OfForm,     0},
    {"ListBox1",      TListBox,     "TabSheet1",    alLeft,     0,   0, 184,   0, QString(),                     clWhite,   OfForm,     0},
    {"ListBox2",      TListBox,     "TabSheet1",    alRight,  289,   0, 193,   0, QString(),                     clWhite,   OfForm,     0},
    {"SpeedButton5",  TSpeedButton, "TabSheet1",    alNone,   192,   8,  89,  49, QStringLiteral("Exe 转 Swf"),   clDefault, OfForm,     Disabled},
    {"SpeedButton2",  TSpeedButton, "TabSheet1",    alNone,   200,  64,  73,  33, QStringLiteral("打开exe"),       clDefault, OfForm,     0},
    {"SpeedButton1",  TSpeedButton, "TabSheet1",    alNone,   200, 112,  73,  33, QStringLiteral("转换"),          clDefault, OfForm,     0},
    {"SpeedButton11", TSpeedButton, "TabSheet1",    alNone,   200, 160,  73,  33, QStringLiteral("清空"),          clDefault, OfForm,     0},
    {"TabSheet2",     TTabSheet,    "PageControl1", alNone,     0,   0,   0,   0, QStringLiteral("Swf --> Exe"), clDefault, OfForm,     0},
    {"ListBox3",      TListBox,     "TabSheet2",    alLeft,     0,   0, 184,   0, QString(),                     clWhite,   OfForm,     0},
    {"ListBox4",      TListBox,     "TabSheet2",    alRight,  289,   0, 193,   0, QString(),                     clWhite,   OfForm,     0},
    {"SpeedButton7",  TSpeedButton, "TabSheet2",    alNone,   192,   8,  89,  49, QStringLiteral("Swf 转 Exe"),   clDefault, OfForm,     Disabled},
    {"SpeedButton6",  TSpeedButton, "TabSheet2",    alNone,   200,  64,  73,  33, QStringLiteral("打开swf"),       clDefault, OfForm,     0},
    {"SpeedButton4",  TSpeedButton, "TabSheet2",    alNone,   200, 112,  73,  33, QStringLiteral("转换"),          clDefault, OfForm,     Disabled},
    {"SpeedButton14", TSpeedButton, "TabSheet2",    alNone,   188, 160,  97,  33, QStringLiteral("指定Flash播放器"),  clDefault, OfForm,     0},
    {"SpeedButton15", TSpeedButton, "TabSheet2",    alNone,   200, 208,  73,  33, QStringLiteral("清空"),          clDefault, OfForm,     0},
    {"TabSheet3",     TTabSheet,    "PageControl1", alNone,     0,   0,   0,   0, QStringLiteral("About"),       clDefault, OfForm,     0},
    {"SpeedButton8",  TSpeedButton, "TabSheet3",    alNone,   112,  40, 257,  33, QStringLiteral("到★Harvilo★冲浪去"), clDefault, OfForm,     HandPoint},
    {"Memo1",         TMemo,        "TabSheet3",    alNone,   112,  88, 313, 129, AboutLines,                    2284998,   OfForm,     ReadOnly},
    {"Panel3",        TPanel,       "TabSheet3",    alNone,     8,  88, 465, 201, QString(),                     2284998,   OfForm,     NoBevel | Hidden},
    {"WebBrowser1",   TWebBrowser,  "Panel3",       alClient,   0,   0,   0,   0, QString(),                     clDefault, OfForm,     0},
    {"Panel1",        TPanel,       "Form1",        alBottom,   0, 358, 490,  49, QStringLiteral("    ") + QString::fromLatin1(HomePageAddress), 2284998,   OfForm,     LeftJustify},
    {"SpeedButton12", TSpeedButton, "Panel1",       alNone,   216,  11,  92,  25, QStringLiteral("重设置存放路径"),     clDefault, OfForm,     0},
    {"Edit1",         TEdit,        "Panel1",       alNone,   312,  13, 173,  20, QString(),                     clDefault, OfForm,     0},
    {"OpenDialog1",   TOpenDialog,  "Form1",        alNone,     0,   0,   0,   0, QString(),                     clDefault, OfForm,     0},
}};
// clang-format on

void setColour(QWidget& widget, QPalette::ColorRole role, TColor colour)
{
    // The widget's palette is copied and only one role is changed, so the other roles the widget
    // had are kept.
    QPalette palette = widget.palette();
    palette.setColor(role, ToQColor(colour));
    widget.setPalette(palette);
}

// A row with clDefault gets the class's own colour; for example, a list box given clDefault is
// painted clWindow.
TColor orDefault(TColor colour, TColor classDefault) { return colour == clDefault ? classDefault : colour; }

void setUpForm(QWidget& form, const ControlRow& row)
{
    // No system frame or title bar; the form is a top-level window even if it was given a parent.
    form.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    form.setWindowTitle(row.caption);
    // The first row's place is on the screen: Form1 opens at 207,101 and is fixed at 490 by 407,
    // so the user cannot resize it.
    form.move(row.left, row.top);
    form.setFixedSize(row.width, row.height);
    form.setFont(FormFont());
    setColour(form, QPalette::Window, orDefault(row.colour, clBtnFace));
    form.setAutoFillBackground(true);
}

QFileDialog* makeOpenDialog(QWidget& owner)
{
    auto* dialog = new QFileDialog(&owner);
    // The user can pick several files, but only ones that already exist.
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

// Builds one control of row.kind under parent. Pages and the dialog are the only kinds handled
// apart from the rest; a TForm row, or any kind not matched, ends in the throw below.
QWidget* makeControl(const ControlRow& row, QWidget& parent)
{
    switch (row.kind) {
    case TPanel: {
        auto* panel = new quendrel::Panel(&parent);
        panel->setCaption(row.caption);
        // Captions are centred unless the row sets LeftJustify; they are always centred vertically
        // by Panel.
        panel->setCaptionAlignment(row.flags & LeftJustify ? Qt::AlignLeft : Qt::AlignHCenter);
        panel->setBevel(!(row.flags & NoBevel));
        setColour(*panel, QPalette::Window, orDefault(row.colour, clBtnFace));
        return panel;
    }
    case TSpeedButton: {
        auto* button = new QToolButton(&parent);
        button->setText(row.caption);
        button->setAutoRaise(true); // flat
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFocusPolicy(Qt::NoFocus); // a speed button never takes the focus
        // Only the SystemBold buttons, the two small ones on Panel2 in the table, get black text;
        // the others keep the style's button text colour.
        if (row.font == SystemBold)
            setColour(*button, QPalette::ButtonText, clBlack);
        return button;
    }
    case TPageControl: {
        auto* pages = new QTabWidget(&parent);
        pages->setUsesScrollButtons(false);
        setColour(*pages, QPalette::Window, orDefault(row.colour, clBtnFace));
        pages->setAutoFillBackground(true); // beside the tabs too
        // A VCL page sits 4 pixels inside the page control on each side;
        // the style's frame takes 2 of them.
        if (auto* stack = pages->findChild<QStackedWidget*>())
            stack->setContentsMargins(2, 2, 2, 2);
        return pages;
    }
    case TTabSheet: {
        // qobject_cast gives nullptr when the parent is not a tab widget, so a misplaced page
        // stops the build at once.
        auto* pages = qobject_cast<QTabWidget*>(&parent);
        if (!pages)
            throw std::logic_error(std::string("a page outside a page control: ") + row.name);
        // Made without a parent, because addTab puts the sheet into the tab widget's page stack.
        auto* sheet = new QWidget;
        pages->addTab(sheet, row.caption);
        return sheet;
    }
    case TListBox: {
        auto* list = new quendrel::ListBox(&parent, 12);
        // Lists are white unless the row sets a colour; clDefault would give clWindow.
        setColour(*list, QPalette::Base, orDefault(row.colour, clWindow));
        return list;
    }
    case TEdit: {
        auto* edit = new QLineEdit(&parent);
        edit->setText(row.caption);
        // An edit keeps the style's base colour unless the row names one.
        if (row.colour != clDefault)
            setColour(*edit, QPalette::Base, row.colour);
        return edit;
    }
    case TMemo: {
        auto* memo = new QTextEdit(&parent);
        memo->setAcceptRichText(false);
        memo->setPlainText(row.caption);
        // Set from the ReadOnly flag; the memo on the About page is the only one, and it has that
        // flag.
        memo->setReadOnly(row.flags & ReadOnly);
        memo->setFrameShape(QFrame::NoFrame);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setColour(*memo, QPalette::Base, orDefault(row.colour, clWindow));
        // Lines about one font height apart, as SimSun's 12-pixel cells
        // stand: the CJK fonts that stand in for it have more leading, and
        // the ten lines would not fit the memo's 129 pixels.
        memo->document()->setDocumentMargin(1);
        QTextCursor all(memo->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat lines;
        // Ten lines at 12.6 pixels take 126 pixels; with the one-pixel document margin above and
        // below that is 128, inside the memo's 129.
        lines.setLineHeight(12.6, QTextBlockFormat::FixedHeight);
        // The whole text is selected, so every block gets the line height; other block settings
        // are merged in, not replaced.
        all.mergeBlockFormat(lines);
        return memo;
    }
    case TWebBrowser:
        return new QWebEngineView(&parent);
    case TOpenDialog:
        return makeOpenDialog(parent);
    // The form is only ever the row with no parent, so a TForm row that reaches this point is a
    // second form.
    case TForm:
        break;
    }
    throw std::logic_error(std::string("a second form in the layout: ") + row.name);
}

void dock(QWidget& child, QWidget& parent, const ControlRow& row)
{
    // The first docked child of a parent creates its AlignLayout; AlignLayout's constructor with a
    // parent widget installs it as that widget's layout, and later children reuse it.
    auto* layout = dynamic_cast<AlignLayout*>(parent.layout());
    if (!layout)
        layout = new AlignLayout(&parent);
    const bool vertical = row.align == alTop || row.align == alBottom;
    // alTop and alBottom dock by height, the other aligns by width; Panel2 (alTop) passes 33 and
    // ListBox1 (alLeft) passes 184.
    layout->addAligned(&child, row.align, vertical ? row.height : row.width);
}

} // namespace

// A view over the static table, valid for the whole run of the program.
std::span<const ControlRow> MainWindowControls() { return Rows; }

QHash<QString, QWidget*> BuildControls(QWidget& form, std::span<const ControlRow> rows)
{
    QHash<QString, QWidget*> controls;
    for (const ControlRow& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        QWidget* control = &form;
        if (!row.parent) {
            setUpForm(form, row);
        } else {
            // QHash::value returns nullptr for a name not yet built, which catches a child listed
            // before its parent.
            QWidget* parent = controls.value(QString::fromLatin1(row.parent));
            if (!parent)
                throw std::logic_error(std::string("a control before its parent: ") + row.name);
            control = makeControl(row, *parent);
            // A page's place comes from its tab widget, and the dialog is a window of its own, so
            // neither takes a row geometry, docking or hiding.
            if (row.kind != TTabSheet && row.kind != TOpenDialog) {
                // The row's place is set first; for a docked control the layout replaces it
                // whenever the parent is laid out.
                control->setGeometry(row.left, row.top, row.width, row.height);
                if (row.align != alNone)
                    dock(*control, *parent, row);
                // Hidden after docking, so Panel3 keeps its layout entry but takes no room while
                // it stays hidden.
                if (row.flags & Hidden)
                    control->hide();
            }
            // Every control gets its font directly, so a parent's font does not reach it.
            control->setFont(row.font == SystemBold ? SystemBoldFont() : FormFont());
            control->setEnabled(!(row.flags & Disabled));
            if (row.flags & HandPoint)
                control->setCursor(Qt::PointingHandCursor);
        }
        // The form is named as well. A repeated name replaces the earlier entry in the hash, but
        // both widgets keep that objectName.
        control->setObjectName(name);
        controls.insert(name, control);
    }
    return controls;
}

} // namespace quendrel
