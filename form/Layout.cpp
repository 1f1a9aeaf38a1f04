/*
 * Holds the main window's control table and the layout rules that renderers apply to it.
 * MainWindowControls gives the fixed table, CheckControlTable checks any table's row order and
 * nesting, and FindControl looks up rows by name. DockChildren places a parent's aligned children:
 * it runs dock once per child in DockingOrder passes, and every call shares one remaining
 * rectangle that shrinks as each child takes its strip. Colours resolve through ClassColour when a
 * row gives clDefault.
 */
#include "form/Layout.h"

#include "form/WebLinks.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace quendrel {

namespace {

using enum Kind;
using enum Align;
using enum FontKind;

// The memo's caption, its lines joined by "\n" as ControlRow::caption expects for a memo, kept as
// one literal so Memo1's row can point at it.
constexpr const char* AboutLines = "软件名称：Quendrel\n"
                                   "软件版本：1.0\n"
                                   "设计：    Harvilo\n"
                                   "\n"
                                   "运行环境：Windows系统\n"
                                   "\n"
                                   "\n"
                                   "软件设计非常简单，因此功能也是一样简单，\n"
                                   "但基本功能都可以做到了，如果有需要的话，\n"
                                   "我会继续完善下去.";

// clang-format off
// Columns: name, class, parent, align, left, top, width, height, caption,
// colour (0x00BBGGRR in decimal), font, flags.
const std::array<ControlRow, 30> Rows{{
    {"Form1",         TForm,        nullptr,         alNone,   207, 101, 490, 407, "Form1",         2284998,   OfForm,     0},
    {"Panel2",        TPanel,       "Form1",         alTop,      0,   0, 490,  33, "Harvilo-----Quendrel v1.0", 2279133, OfForm, 0},
    {"SpeedButton3",  TSpeedButton, "Panel2",        alNone,   455,   3,  33,  28, "X",             clDefault, SystemBold, 0},
    {"SpeedButton13", TSpeedButton, "Panel2",        alNone,   421,   3,  33,  28, "_",             clDefault, SystemBold, 0},
    {"SpeedButton16", TSpeedButton, "Panel2",        alNone,     2,   2,  87,  28, "我的主页",      clDefault, OfForm,     0},
    {PageControlName, TPageControl, "Form1",         alClient,   0,  33, 490, 325, "",              clDefault, OfForm,     0},
    {ExtractionPage,  TTabSheet,    PageControlName, alNone,     0,   0,   0,   0, "Exe --> Swf",   clDefault, OfForm,     0},
    {"ListBox1",      TListBox,     ExtractionPage,  alLeft,     0,   0, 184,   0, "",              clWhite,   OfForm,     0},
    {"ListBox2",      TListBox,     ExtractionPage,  alRight,  289,   0, 193,   0, "",              clWhite,   OfForm,     0},
    {"SpeedButton5",  TSpeedButton, ExtractionPage,  alNone,   192,   8,  89,  49, "Exe 转 Swf",    clDefault, OfForm,     Disabled},
    {"SpeedButton2",  TSpeedButton, ExtractionPage,  alNone,   200,  64,  73,  33, "打开exe",       clDefault, OfForm,     0},
    {"SpeedButton1",  TSpeedButton, ExtractionPage,  alNone,   200, 112,  73,  33, "转换",          clDefault, OfForm,     0},
    {"SpeedButton11", TSpeedButton, ExtractionPage,  alNone,   200, 160,  73,  33, "清空",          clDefault, OfForm,     0},
    {PackingPage,     TTabSheet,    PageControlName, alNone,     0,   0,   0,   0, "Swf --> Exe",   clDefault, OfForm,     0},
    {"ListBox3",      TListBox,     PackingPage,     alLeft,     0,   0, 184,   0, "",              clWhite,   OfForm,     0},
    {"ListBox4",      TListBox,     PackingPage,     alRight,  289,   0, 193,   0, "",              clWhite,   OfForm,     0},
    {"SpeedButton7",  TSpeedButton, PackingPage,     alNone,   192,   8,  89,  49, "Swf 转 Exe",    clDefault, OfForm,     Disabled},
    {"SpeedButton6",  TSpeedButton, PackingPage,     alNone,   200,  64,  73,  33, "打开swf",       clDefault, OfForm,     0},
    {"SpeedButton4",  TSpeedButton, PackingPage,     alNone,   200, 112,  73,  33, "转换",          clDefault, OfForm,     Disabled},
    {"SpeedButton14", TSpeedButton, PackingPage,     alNone,   188, 160,  97,  33, "指定Flash播放器", clDefault, OfForm,   0},
    {"SpeedButton15", TSpeedButton, PackingPage,     alNone,   200, 208,  73,  33, "清空",          clDefault, OfForm,     0},
    {AboutPage,       TTabSheet,    PageControlName, alNone,     0,   0,   0,   0, "About",         clDefault, OfForm,     0},
    {"SpeedButton8",  TSpeedButton, AboutPage,       alNone,   112,  40, 257,  33, "到★Harvilo★冲浪去", clDefault, OfForm, HandPoint},
    {"Memo1",         TMemo,        AboutPage,       alNone,   112,  88, 313, 129, AboutLines,      2284998,   OfForm,     ReadOnly},
    {"Panel3",        TPanel,       AboutPage,       alNone,     8,  88, 465, 201, "",              2284998,   OfForm,     NoBevel | Hidden},
    {"WebBrowser1",   TWebBrowser,  "Panel3",        alClient,   0,   0,   0,   0, "",              clDefault, OfForm,     0},
    {"Panel1",        TPanel,       "Form1",         alBottom,   0, 358, 490,  49, FirstStatus,     2284998,   OfForm,     LeftJustify},
    {"SpeedButton12", TSpeedButton, "Panel1",        alNone,   216,  11,  92,  25, "重设置存放路径", clDefault, OfForm,     0},
    {"Edit1",         TEdit,        "Panel1",        alNone,   312,  13, 173,  20, "",              clDefault, OfForm,     0},
    {"OpenDialog1",   TOpenDialog,  "Form1",         alNone,     0,   0,   0,   0, "",              clDefault, OfForm,     0},
}};
// clang-format on

// The place of a child docked with align and extent (see ControlRow::extent)
// into rest, the part of its parent that earlier docked children left;
// rest shrinks by what the child takes.
Rect dock(Rect& rest, Align align, int extent)
{
    // The place starts as all of rest, so alClient and alNone come back with rest unchanged.
    // Example: rest {0,0,490,407} with alTop and extent 33 gives place {0,0,490,33} and leaves
    // rest {0,33,490,374}.
    Rect place = rest;
    switch (align) {
    case alTop:
        place.height = extent;
        rest.top += extent;
        rest.height -= extent;
        break;
    case alBottom:
        // Measured from rest's bottom edge: with rest {0,33,490,374} and extent 49, top is
        // 33+374-49 = 358, which is Panel1's top in the table, and rest keeps 325 rows for the
        // page control.
        place.top = rest.top + rest.height - extent;
        place.height = extent;
        rest.height -= extent;
        break;
    case alLeft:
        // Example: rest {0,0,482,h} with extent 184 gives place width 184 and leaves rest starting
        // at left 184 with width 298.
        place.width = extent;
        rest.left += extent;
        rest.width -= extent;
        break;
    case alRight:
        // Continuing that example, extent 193 gives left 184+298-193 = 289, which is ListBox2's
        // left in the table.
        place.left = rest.left + rest.width - extent;
        place.width = extent;
        rest.width -= extent;
        break;
    // alClient takes everything left and does not shrink rest. It comes last in DockingOrder, so
    // it fills what the other children leave. DockChildren never passes alNone, because
    // DockingOrder does not list it.
    case alClient:
    case alNone:
        break;
    }
    return place;
}

// Appends the row's name to the rule text. This gives the messages that CheckControlTable's
// contract names, for example "a control before its parent: Panel3".
[[noreturn]] void refuse(const char* rule, const ControlRow& row) { throw std::logic_error(std::string(rule) + row.name); }

} // namespace

// Only the three text-holding classes get clWindow; every other Kind, including the form and
// pages, falls to clBtnFace.
TColor ClassColour(Kind kind)
{
    switch (kind) {
    case TListBox:
    case TEdit:
    case TMemo:
        return clWindow;
    default:
        return clBtnFace;
    }
}

// A view of the static table, valid for the whole run of the program.
std::span<const ControlRow> MainWindowControls() { return Rows; }

void CheckControlTable(std::span<const ControlRow> rows)
{
    // An index loop, so that each parent search can be limited to the rows before the current one.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlRow& row = rows[i];
        // Any later row without a parent, or any later TForm, breaks the single-form rule.
        if (i > 0 && (!row.parent || row.kind == TForm))
            refuse("a second form in the layout: ", row);
        // Searching only rows.first(i) is what enforces "parents before children": a parent listed
        // later is not found. With duplicate names, the earliest row wins.
        const ControlRow* parent = row.parent ? FindControl(rows.first(i), row.parent) : nullptr;
        if (row.parent && !parent)
            refuse("a control before its parent: ", row);
        // A page's parent must be a page control; a page inside a panel or the form is refused.
        if (row.kind == TTabSheet && parent->kind != TPageControl)
            refuse("a page outside a page control: ", row);
    }
}

// A linear search that compares by contents, not by pointer, and returns the first row whose name
// matches.
const ControlRow* FindControl(std::span<const ControlRow> rows, std::string_view name)
{
    for (const ControlRow& row : rows)
        if (name == row.name)
            return &row;
    return nullptr;
}

std::vector<std::optional<Rect>> DockChildren(std::span<const DockChild> children, Rect area)
{
    // Every place starts empty. Hidden children and alNone children are never matched below, so
    // they stay nullopt.
    std::vector<std::optional<Rect>> places(children.size());
    // Outer loop over passes, inner over children. All alTop children dock in table order before
    // any alBottom, and so on, and all of them cut from the same area.
    for (const Align pass : DockingOrder) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            const DockChild& child = children[i];
            if (child.align == pass && child.visible)
                places[i] = dock(area, child.align, child.extent);
        }
    }
    return places;
}

// Takes the taller of the two. For example, 12 scaled to 15 at 120 DPI against a font line of 17
// gives 17, so rows grow but never drop below the scaled table height.
int ListRowHeight(int scaledItemHeight, int fontLineHeight) { return std::max(scaledItemHeight, fontLineHeight); }

} // namespace quendrel
