#pragma once

#include "AlignLayout.h"
#include "Controls.h"

#include <QHash>
#include <QString>

#include <span>

class QWidget;

namespace quendrel {

// The class role of a control: the VCL class it stands for.
enum class Kind { TForm, TPanel, TSpeedButton, TPageControl, TTabSheet, TListBox, TEdit, TMemo, TWebBrowser, TOpenDialog };

enum class FontKind { OfForm, SystemBold };

enum ControlFlag : unsigned {
    Disabled = 1u << 0,
    Hidden = 1u << 1,
    HandPoint = 1u << 2,   // crHandPoint cursor
    LeftJustify = 1u << 3, // caption left-aligned
    ReadOnly = 1u << 4,
    NoBevel = 1u << 5,
};

// One control of the window. Places are left, top, width and height in
// pixels at 96 dpi, relative to the parent (for the form: on the screen).
// An aligned control takes its height (alTop, alBottom) or width (alLeft, alRight)
// from the row and the rest from its parent.
struct ControlRow {
    const char* name;
    Kind kind;
    const char* parent; // nullptr for the form
    Align align;
    int left, top, width, height;
    QString caption; // for a memo its lines, joined by "\n"
    TColor colour;
    FontKind font;
    unsigned flags;
};

// Every control of the main window, parents before children; later rows lie
// above their earlier siblings.
std::span<const ControlRow> MainWindowControls();

// Builds the controls of rows under form, which takes the settings of the
// row with no parent. Returns every control by name, the form included.
QHash<QString, QWidget*> BuildControls(QWidget& form, std::span<const ControlRow> rows);

} // namespace quendrel
