#pragma once

#include "form/Layout.h"

#include <QLayout>
#include <QList>

namespace quendrel {

// Docks child widgets the VCL way, from form/'s DockChildren: alTop and
// alBottom children take the whole width at their own height, then alLeft
// and alRight children the height that is left at their own width, and an
// alClient child fills the rest; hidden children take no room. Children that
// are not added keep the geometry they were given.
class AlignLayout : public QLayout {
public:
    explicit AlignLayout(QWidget* parent);
    ~AlignLayout() override;

    // extent: the height of an alTop or alBottom child, the width of an alLeft or alRight one.
    void addAligned(QWidget* widget, Align align, int extent);

    void addItem(QLayoutItem* item) override; // docks it as alClient
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        Align align;
        int extent;
    };
    QList<Entry> m_entries;
};

} // namespace quendrel
