#include "Controls.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyledItemDelegate>

namespace quendrel {

QColor ToQColor(TColor colour)
{
    if (IsSystemColour(colour)) {
        const QPalette palette = QApplication::palette();
        switch (SystemColourIndex(colour)) {
        case 5: return palette.color(QPalette::Base);
        case 8: return palette.color(QPalette::WindowText);
        case 15: return palette.color(QPalette::Button);
        default: return palette.color(QPalette::Window);
        }
    }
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
    font.setPixelSize(FormFontHeight);
    return font;
}

QFont SystemBoldFont()
{
    QFont font = FormFont();
    QStringList families = font.families();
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
    emit captionChanged(caption);
}

void Panel::setCaptionAlignment(Qt::Alignment alignment)
{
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
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        inner.adjust(1, 1, -1, -1);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(inner, static_cast<int>(m_alignment | Qt::AlignVCenter | Qt::TextSingleLine), m_caption);
}

void Panel::mousePressEvent(QMouseEvent* event)
{
    m_pressedAt = event->globalPosition();
    event->accept();
    emit mouseDown();
}

namespace {

class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_height(height)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(m_height);
        return size;
    }

private:
    int m_height;
};

} // namespace

ListBox::ListBox(QWidget* parent, int itemHeight)
    : QListWidget(parent)
    , m_itemHeight(itemHeight)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setUniformItemSizes(true);
    // A VCL list box clips long items; it has no horizontal scroll bar.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new FixedHeightDelegate(itemHeight, this));
}

} // namespace quendrel
