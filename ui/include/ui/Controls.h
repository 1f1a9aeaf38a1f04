#pragma once

#include "form/Layout.h"

#include <QColor>
#include <QFont>
#include <QListWidget>
#include <QPointF>
#include <QString>
#include <QWidget>

namespace quendrel {

// System colours come from the application's palette.
QColor ToQColor(TColor colour);

// The form's font: "宋体" (SimSun) at 12 pixels. Where it is not installed,
// an installed CJK font stands in, so that no text shows as empty boxes.
QFont FormFont();
// "System", bold, 16 pixels: the font of the title panel's "X" and "_".
QFont SystemBoldFont();

// A TPanel: a coloured area with an optional raised bevel and one line of
// caption, centred or left-aligned, vertically centred.
class Panel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY captionChanged)

public:
    explicit Panel(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    void setCaptionAlignment(Qt::Alignment alignment);
    void setBevel(bool raised);

    // Screen position of the last mouse press on the panel itself.
    QPointF pressedAt() const { return m_pressedAt; }

signals:
    // Any mouse button went down on the panel itself (not on a child).
    void mouseDown();
    // Each setCaption, changed or not: a status line set to the text it shows
    // is set all the same.
    void captionChanged(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_caption;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    bool m_bevel = true;
    QPointF m_pressedAt;
};

// A TListBox with the flat one-pixel border that the VCL draws when Ctl3D
// is off. Its rows are itemHeight high, or as high as the lines of its font
// where that is taller (ListRowHeight); an item wider than the list scrolls
// it sideways.
class ListBox : public QListWidget {
    Q_OBJECT

public:
    explicit ListBox(QWidget* parent = nullptr, int itemHeight = 12);
    // The height of each row in the font the list has now.
    int rowHeight() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    int m_itemHeight;
};

} // namespace quendrel
