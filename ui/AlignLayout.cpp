/*
 * Docks child widgets by pairing each layout item with an Align value and an extent. setGeometry
 * passes the align, extent and visibility of every entry to DockChildren and gives each item the
 * place returned at its index. The layout owns its items until takeAt hands one back.
 */
#include "AlignLayout.h"

#include <QWidget>

namespace quendrel {

AlignLayout::AlignLayout(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // The parent keeps the size it is given; docking never asks for more.
    setSizeConstraint(QLayout::SetNoConstraint);
}

AlignLayout::~AlignLayout()
{
    // Items still held are deleted here; one given out by takeAt is the caller's to delete.
    for (const Entry& entry : m_entries)
        delete entry.item;
}

void AlignLayout::addAligned(QWidget* widget, Align align, int extent)
{
    addChildWidget(widget);
    m_entries.append({new QWidgetItem(widget), align, extent});
    invalidate();
}

void AlignLayout::addItem(QLayoutItem* item) { m_entries.append({item, Align::alClient, 0}); }

QLayoutItem* AlignLayout::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index].item : nullptr;
}

QLayoutItem* AlignLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    return m_entries.takeAt(index).item;
}

int AlignLayout::count() const { return static_cast<int>(m_entries.size()); }

// The parent's current size, so the layout never asks it to grow or shrink; with no parent the
// hint is an invalid QSize.
QSize AlignLayout::sizeHint() const { return parentWidget() ? parentWidget()->size() : QSize(); }

QSize AlignLayout::minimumSize() const { return {0, 0}; }

void AlignLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    std::vector<DockChild> children;
    children.reserve(static_cast<std::size_t>(m_entries.size()));
    for (const Entry& entry : m_entries)
        children.push_back({entry.align, entry.extent, !entry.item->isEmpty()});
    const auto places = DockChildren(children, {rect.x(), rect.y(), rect.width(), rect.height()});
    // Places match entries by index; an entry with no place keeps its geometry.
    for (std::size_t i = 0; i < places.size(); ++i)
        if (const auto& place = places[i])
            m_entries[static_cast<qsizetype>(i)].item->setGeometry(QRect(place->left, place->top, place->width, place->height));
}

} // namespace quendrel
