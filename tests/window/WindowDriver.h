#pragma once

// What the window's cases (WindowCases.h, DrawnWindowCases.h) ask of the
// driver of each renderer, and the values they pass.
//
// A driver works one renderer's window as its user does and reads back what
// the window shows. Made, it holds the window shown, on a day before the
// cut-over, its web page on a loopback port where nothing listens; it answers
// the window's boxes and open dialog in the system's place and checks each as
// it comes (one OK button and the program's name as title, the dialog's
// options). Every driver offers:
//
//   void click(const char* button)       a press and release of the left
//                                        button, its page shown first
//   void type(const char* edit, std::string text)   the box's text replaced
//   void showPage(const char* page)      the page's tab chosen
//   std::string activePage()
//   Paths items(const char* list)
//   bool enabled(const char* control)
//   void answer(std::optional<Paths>)    the next open dialog's choice, or
//                                        its cancel; with none queued, the
//                                        dialog is cancelled
//   Paths filters()                      the filter of each dialog shown, in
//                                        the form's "Description|*.Ext"
//   Paths takeShown()                    the boxes and status lines since the
//                                        last call, in order: "message: ...",
//                                        "error: ..." (a box with the error
//                                        icon), "status: ..."
//   Paths opened()                       addresses sent to the user's browser
//   bool minimised(); void restore()     restored as from the taskbar
//   bool shows()                         the window is up
//   bool closed()                        the window is gone: the program ends
//   bool drop(const char* page, Paths)   files dropped from a file manager on
//                                        the page, shown first; whether the
//                                        window took them
//   bool pressMovesWindow(const char* control, Press)
//                                        the button goes down on the control,
//                                        the mouse moves, the button goes up:
//                                        whether the window moved with it
//
// The renderers that draw (Qt, Win32) offer for DrawnWindowCases.h besides:
//
//   static constexpr int ItemPadding     how much wider than its text a list
//                                        item is
//   int rowConditions(); std::string rowCondition(int i)
//                                        the conditions the lists' rows are
//                                        checked under (fonts, DPIs), the
//                                        i-th set up: the window made again or
//                                        its lists' font changed
//   int scaledItemHeight()               ListItemHeight at the window's DPI
//   int lineHeight(const char* list)     the height of the lines of the font
//                                        the list draws with
//   std::vector<Row> rows(const char* list)   each item's place in the list
//   int textWidth(const char* list, std::string text)   in the list's font
//   Sideways sideways(const char* list)  how far the list scrolls sideways,
//                                        and where its widest item ends once
//                                        it is scrolled to its end
//   void focus(const char* control); std::string focused()
//   void press(Key key, bool shift, bool ctrl)   in the control with the focus
//   bool pageShows(const char* page)
//   std::string text(const char* edit)
//   bool takesDrops(const char* control)
//   void useSystemBoxes(); std::vector<SystemBox> systemBoxes()
//                                        the window made again with the
//                                        system's own message boxes, which are
//                                        answered with OK as they come
//   static std::string programTitle()    the title the boxes must carry

#include "form/Layout.h"

#include <string>
#include <vector>

namespace quendrel::test {

using Paths = std::vector<std::string>;

#ifdef _WIN32
inline constexpr char Separator = '\\';
inline const std::string Films = "C:\\films\\";
#else
inline constexpr char Separator = '/';
inline const std::string Films = "/films/";
#endif

enum class MouseButton { Left, Right, Middle };

struct Press {
    MouseButton button = MouseButton::Left;
    bool shift = false;
    bool ctrl = false;
};

enum class Key { Tab, Space };

// An item's place in its list: its top and height, in pixels of the list.
struct Row {
    int top = 0;
    int height = 0;
};

struct Sideways {
    bool barShows = false;
    int reach = 0;     // how far the items reach sideways: the widest item's width; 0 for none
    int viewWidth = 0; // the width of the part that shows
    int endShown = 0;  // scrolled to its end: where the first item ends, from the left of the part that shows
};

// A message box of the system as the user saw it before pressing OK.
struct SystemBox {
    std::string title;
    std::string text;
    bool icon = false;
    Paths buttons; // the ones that show, "&" left out
    Rect place;    // on the screen
    Rect screen;   // the area the box is centred on
};

} // namespace quendrel::test
