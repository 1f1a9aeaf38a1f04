#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quendrel {

// The class role of a control: the VCL class it stands for.
enum class Kind { TForm, TPanel, TSpeedButton, TPageControl, TTabSheet, TListBox, TEdit, TMemo, TWebBrowser, TOpenDialog };

// Where a control docks inside its parent, as the VCL's Align property has it.
enum class Align { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum class FontKind { OfForm, SystemBold };

enum ControlFlag : unsigned {
    Disabled = 1u << 0,
    Hidden = 1u << 1,
    HandPoint = 1u << 2,   // crHandPoint cursor
    LeftJustify = 1u << 3, // caption left-aligned
    ReadOnly = 1u << 4,
    NoBevel = 1u << 5,
};

// A VCL colour, which is a Windows COLORREF where it names no system colour:
// 0x00BBGGRR, or a system colour (high byte 0xFF, low byte the system colour
// index), or clDefault for the control class's own colour.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr bool IsSystemColour(TColor colour) { return (colour & 0xFF000000u) == 0xFF000000u; }
inline constexpr int SystemColourIndex(TColor colour) { return static_cast<int>(colour & 0xFFu); }
inline constexpr TColor OrDefault(TColor colour, TColor classDefault)
{
    return colour == clDefault ? classDefault : colour;
}

// The colour of a control of the class whose row gives none: clWindow for
// the controls that hold text (list boxes, edit boxes, memos), clBtnFace for
// the rest, as the VCL's classes have it.
TColor ClassColour(Kind kind);

// The form's font, "宋体" (SimSun) in GB2312_CHARSET at a character height
// of 12 pixels; the "X" and "_" buttons use "System", bold, 16 pixels.
inline constexpr const char* FormFontName = "宋体";
inline constexpr int FormFontHeight = 12;
inline constexpr const char* SystemFontName = "System";
inline constexpr int SystemFontHeight = 16;

// The item height of the list boxes: the line of SimSun at 12 pixels.
inline constexpr int ListItemHeight = 12;

// The height of a list box's rows in the font the renderer drew it with:
// scaledItemHeight is ListItemHeight at the renderer's DPI, fontLineHeight
// the height of that font's lines (ascent and descent). Where a font with
// taller lines stands in for SimSun the rows grow to them, so that no letter
// is cut; they never shrink below the table's.
int ListRowHeight(int scaledItemHeight, int fontLineHeight);

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// One control of the window. Places are left, top, width and height in
// pixels at 96 dpi, relative to the parent (for the form: on the screen).
// An aligned control takes its height (alTop, alBottom) or width (alLeft,
// alRight) from the row and the rest from its parent. Captions are UTF-8.
struct ControlRow {
    const char* name;
    Kind kind;
    const char* parent; // nullptr for the form
    Align align;
    int left, top, width, height;
    const char* caption; // for a memo its lines, joined by "\n"
    TColor colour;
    FontKind font;
    unsigned flags;

    Rect place() const { return {left, top, width, height}; }
    // The height of an alTop or alBottom control, the width of an alLeft or alRight one.
    int extent() const { return align == Align::alTop || align == Align::alBottom ? height : width; }
};

// The colour a control shows: its row's, or its class's.
inline TColor ColourOf(const ControlRow& row) { return OrDefault(row.colour, ClassColour(row.kind)); }

// The page control and its pages, by their names in the table.
inline constexpr const char* PageControlName = "PageControl1";
inline constexpr const char* ExtractionPage = "TabSheet1"; // "Exe --> Swf"
inline constexpr const char* PackingPage = "TabSheet2";    // "Swf --> Exe"
inline constexpr const char* AboutPage = "TabSheet3";      // "About"

// Every control of the main window, parents before children; later rows lie
// above their earlier siblings.
std::span<const ControlRow> MainWindowControls();

// What a renderer builds from a table it may take as it stands: the form in
// the first row, the only one without a parent; every other control after
// its parent; pages inside a page control only. Throws std::logic_error
// naming the first control that breaks a rule ("a control before its
// parent: ...", "a second form in the layout: ...", "a page outside a page
// control: ...").
void CheckControlTable(std::span<const ControlRow> rows);

// The row of the control called name; nullptr when there is none.
const ControlRow* FindControl(std::span<const ControlRow> rows, std::string_view name);

// The VCL docks all alTop children of a parent first, then alBottom, alLeft,
// alRight and alClient, each pass in the children's order.
inline constexpr Align DockingOrder[] = {Align::alTop, Align::alBottom, Align::alLeft, Align::alRight, Align::alClient};

// One child of a parent, as the renderer has it: its Align, its extent (see
// ControlRow::extent) in the renderer's pixels, and whether it shows.
struct DockChild {
    Align align;
    int extent;
    bool visible;
};

// The places of a parent's children docked into area, the parent's client
// area, in the children's order: the renderers place their controls from
// it. As the VCL aligns, a hidden child takes no room and gets no place, and
// neither does a child without an Align, which keeps the place it has.
std::vector<std::optional<Rect>> DockChildren(std::span<const DockChild> children, Rect area);

} // namespace quendrel
