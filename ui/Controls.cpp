/*
 * Turns form colours and fonts into Qt values and supplies the two custom widgets the controls
 * use. Panel paints its own optional bevel and a one-line caption. It reports presses through
 * mouseDown. ListBox fixes every row to its own height through a private delegate and lays the
 * rows out again when its font changes.
 */
#include "ui/Controls.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyledItemDelegate>

namespace quendrel {

QColor ToQColor(TColor colour)
{
    // A system colour reads the application palette, so it follows the running style; any index
    // not listed falls back to the Window role.
    if (IsSystemColour(colour)) {
        const QPalette palette = QApplication::palette();
        switch (SystemColourIndex(colour)) {
        case 5: return palette.color(QPalette::Base);
        case 8: return palette.color(QPalette::WindowText);
        case 15: return palette.color(QPalette::Button);
        default: return palette.color(QPalette::Window);
        }
    }
    // The low byte is red, the next green, the third blue; 0x0000FF gives QColor(255, 0, 0).
    return QColor(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
                  static_cast<int>((colour >> 16) & 0xFFu));
}

QFont FormFont()
{
    QFont font;
    // SimSun goes by either name; the others are the CJK fonts that Linux
    // distributions ship, sans first because they read better at 12 pixels.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Source Han Sans SC"),
                      QStringLiteral("Droid Sans Fallback")});
    // A pixel size, not a point size, so text keeps the same height at any screen resolution.
    font.setPixelSize(FormFontHeight);
    return font;
}

QFont SystemBoldFont()
{
    QFont font = FormFont();
    QStringList families = font.families();
    // System is tried first; where it is missing, the form's CJK families still cover the text.
    families.prepend(QStringLiteral("System"));
    font.setFamilies(families);
    font.setPixelSize(SystemFontHeight);
    font.setBold(true);
    return font;
}

Panel::Panel(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
}

void Panel::setCaption(const QString& caption)
{
    m_caption = caption;
    update();
    // The repaint is queued before listeners hear of the new caption.
    emit captionChanged(caption);
}

void Panel::setCaptionAlignment(Qt::Alignment alignment)
{
    // Only the horizontal bits are kept, since paintEvent always adds vertical centring.
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void Panel::setBevel(bool raised)
{
    m_bevel = raised;
    update();
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect inner = rect();
    if (m_bevel) {
        const QRect r = rect();
        // Light edges on the top and left and dark edges on the bottom and right draw a raised
        // look. QRect's right and bottom lie one pixel inside the width and height, so each line
        // is drawn within the widget.
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        // The caption keeps off the one-pixel bevel.
        inner.adjust(1, 1, -1, -1);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(inner, static_cast<int>(m_alignment | Qt::AlignVCenter | Qt::TextSingleLine), m_caption);
}

void Panel::mousePressEvent(QMouseEvent* event)
{
    m_pressedAt = event->globalPosition();
    // Accepting the press keeps it from going on to the parent widget.
    event->accept();
    emit mouseDown();
}

namespace {

// Rows of the list's own height, whatever the style would give them.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    explicit RowHeightDelegate(ListBox* list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The style's width is kept so wide items still set the sideways scroll range; only the
        // height is replaced.
        size.setHeight(m_list->rowHeight());
        return size;
    }

private:
    ListBox* m_list;
};

} // namespace

ListBox::ListBox(QWidget* parent, int itemHeight)
    : QListWidget(parent)
    , m_itemHeight(itemHeight)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // Each item's own width, so that the widest one sets how far the list
    // scrolls sideways (uniform sizes would take the first item's).
    setUniformItemSizes(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new RowHeightDelegate(this));
}

// Worked out on each call from the current font, so a font change shows in the next layout.
int ListBox::rowHeight() const { return ListRowHeight(m_itemHeight, fontMetrics().height()); }

void ListBox::changeEvent(QEvent* event)
{
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        scheduleDelayedItemsLayout(); // the rows follow the new font
}

} // namespace quendrel
