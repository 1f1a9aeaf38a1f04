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

QSize AlignLayout::sizeHint() const { return parentWidget() ? parentWidget()->size() : QSize(); }

QSize AlignLayout::minimumSize() const { return {0, 0}; }

void AlignLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    QRect rest = rect;
    // The VCL docks all alTop children first, then alBottom, alLeft, alRight and alClient.
    for (const Align pass : {Align::alTop, Align::alBottom, Align::alLeft, Align::alRight, Align::alClient}) {
        for (const Entry& entry : m_entries) {
            if (entry.align != pass || entry.item->isEmpty())
                continue;
            QRect place = rest;
            switch (pass) {
            case Align::alTop:
                place.setHeight(entry.extent);
                rest.setTop(place.bottom() + 1);
                break;
            case Align::alBottom:
                place.setTop(rest.bottom() + 1 - entry.extent);
                rest.setBottom(place.top() - 1);
                break;
            case Align::alLeft:
                place.setWidth(entry.extent);
                rest.setLeft(place.right() + 1);
                break;
            case Align::alRight:
                place.setLeft(rest.right() + 1 - entry.extent);
                rest.setRight(place.left() - 1);
                break;
            case Align::alClient:
            case Align::alNone:
                break;
            }
            entry.item->setGeometry(place);
        }
    }
}

} // namespace quendrel
