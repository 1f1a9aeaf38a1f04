/*
 * Drives the Win32 window for the shared window cases. Each action finds a control by its
 * layout-table name, shows its tab page when needed, posts or sends the messages that a user's
 * input would produce, and then pumps pending messages so the window has reacted before the test
 * checks anything. The FakeSystem collects what the window reports: status text caught by a
 * subclass on Panel1, the dialogs asked for, and the addresses opened; takeShown, filters and
 * opened read these back. open builds the window at a given DPI and runs first, from the
 * constructor. useSystemBoxes reopens the window with the real message box and adds a timer-driven
 * BoxAnswerer that clicks OK.
 */
#include "Win32Driver.h"

#include "win32/TextsW.h"
#include "files/Utf16.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace quendrel::test {

namespace {

// The two subclass ids are distinct so that each hook can be installed and removed on its own.
constexpr UINT_PTR StatusSubclass = 41;
constexpr UINT_PTR MoveSubclass = 42;

// The status line, as Panel1 is told it, in the order of the boxes around it.
LRESULT CALLBACK recordStatus(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    // Only WM_SETTEXT messages that carry text are recorded. The subclass removes itself at
    // WM_NCDESTROY, the last message a window receives, so it does not outlive Panel1.
    if (message == WM_SETTEXT && lParam)
        reinterpret_cast<FakeSystem*>(data)->shown.push_back("status: " +
                                                            Utf8FromUtf16(reinterpret_cast<const wchar_t*>(lParam)));
    if (message == WM_NCDESTROY)
        ::RemoveWindowSubclass(window, recordStatus, StatusSubclass);
    return ::DefSubclassProc(window, message, wParam, lParam);
}

// The form's system commands, recorded and taken no further: the system's
// move loop is not wanted in a test.
LRESULT CALLBACK recordCommands(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    if (message == WM_SYSCOMMAND) {
        // Returning 0 without calling DefSubclassProc swallows the command. The vector lives on
        // pressMovesWindow's stack, and that method removes the subclass before it returns.
        reinterpret_cast<std::vector<std::pair<WPARAM, LPARAM>>*>(data)->emplace_back(wParam, lParam);
        return 0;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

bool scrollBarShows(HWND window, LONG which)
{
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    // A bar counts as shown when GetScrollBarInfo succeeds and its first state entry, which covers
    // the bar as a whole, is not marked invisible.
    return ::GetScrollBarInfo(window, which, &info) && !(info.rgstate[0] & STATE_SYSTEM_INVISIBLE);
}

// What the shell hands a window that files are dropped on: a DROPFILES
// header and the paths, each ended by a NUL, a second NUL after the last.
HDROP dropOf(const Paths& paths)
{
    // The list ends with two NULs. For the paths a and b it is a NUL b NUL NUL, which is 5 wide
    // characters, so bytes is sizeof(DROPFILES) plus 10.
    std::wstring list;
    for (const std::string& path : paths) {
        list += Wide(path);
        list += L'\0';
    }
    list += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* header = static_cast<DROPFILES*>(::GlobalLock(memory));
    // pFiles is the offset of the list from the start of the header, and fWide marks the list as
    // UTF-16. The block is zero-filled, so the fields not set here stay zero.
    header->pFiles = sizeof(DROPFILES);
    header->pt = {40, 40};
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

// Turns edges into an origin and a size: the edges 10, 20, 110, 70 give left 10, top 20, width 100
// and height 50.
Rect rectOf(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

} // namespace

// Builds a multi-file answer: the folder, then each name after a NUL, then a closing NUL. For the
// folder C:\d and the names a and b this is C:\d NUL a NUL b NUL.
std::wstring ChosenFiles(const std::wstring& folder, const std::vector<std::wstring>& names)
{
    std::wstring buffer = folder;
    for (const std::wstring& name : names) {
        buffer += L'\0';
        buffer += name;
    }
    return buffer + L'\0';
}

// Answers the thread's message boxes with OK from a timer that runs in
// their modal loop, recording each.
class Win32Driver::BoxAnswerer {
public:
    std::vector<SystemBox> seen;

    // The timer has no window, so onTimer fires from whatever message loop runs on this thread,
    // including a message box's modal loop. s_current points only at the newest answerer.
    BoxAnswerer()
        : m_timer(::SetTimer(nullptr, 0, 10, onTimer))
    {
        s_current = this;
    }
    ~BoxAnswerer()
    {
        ::KillTimer(nullptr, m_timer);
        s_current = nullptr;
    }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

private:
    // Each tick looks on this thread for a visible window of the dialog class #32770. If there is
    // none, or no answerer is current, it waits for the next tick.
    static void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD)
    {
        HWND box = nullptr;
        ::EnumThreadWindows(::GetCurrentThreadId(), [](HWND window, LPARAM found) -> BOOL {
            if (className(window) != L"#32770" || !::IsWindowVisible(window))
                return TRUE;
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        }, reinterpret_cast<LPARAM>(&box));
        if (!box || !s_current)
            return;
        SystemBox seen;
        seen.title = Utf8FromUtf16(windowText(box));
        RECT place{};
        ::GetWindowRect(box, &place);
        seen.place = rectOf(place);
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        seen.screen = rectOf(work);
        HWND ok = nullptr;
        // Only visible children are read. Buttons give their captions with the & marks removed and
        // identify the OK button; an icon static sets icon; the last non-empty text static gives
        // the text.
        for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (!::IsWindowVisible(child))
                continue;
            const auto style = ::GetWindowLongW(child, GWL_STYLE);
            if (className(child) == L"Button") {
                std::wstring caption = windowText(child);
                std::erase(caption, L'&');
                seen.buttons.push_back(Utf8FromUtf16(caption));
                if (::GetDlgCtrlID(child) == IDOK)
                    ok = child;
            } else if (className(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON) {
                seen.icon = seen.icon || ::SendMessageW(child, STM_GETICON, 0, 0) != 0;
            } else if (className(child) == L"Static" && !windowText(child).empty()) {
                seen.text = Utf8FromUtf16(windowText(child));
            }
        }
        s_current->seen.push_back(seen);
        // The box's OK button is clicked when it has one; otherwise an IDOK command is posted to
        // the box.
        if (ok)
            ::SendMessageW(ok, BM_CLICK, 0, 0);
        else
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    }

    UINT_PTR m_timer;
    static inline BoxAnswerer* s_current = nullptr;
};

Win32Driver::Win32Driver() { open(); }

// The answerer is reset before the window so that its timer is killed before the window is torn
// down.
Win32Driver::~Win32Driver()
{
    m_boxAnswerer.reset();
    window.reset();
}

void Win32Driver::open(int dpi, std::optional<Win32Seams> seams)
{
    // The old window is destroyed and the browser cleared before a new one is built, so each open
    // starts fresh. The status subclass is attached before show, so status text set while showing
    // is recorded.
    window.reset();
    system.browser = nullptr;
    m_dpi = dpi;
    window.emplace(seams ? std::move(*seams) : system.seams(dpi), formSeams);
    system.form = form();
    ::SetWindowSubclass(find("Panel1"), recordStatus, StatusSubclass, reinterpret_cast<DWORD_PTR>(&system));
    window->show();
    pumpPending();
}

HWND Win32Driver::find(const char* name)
{
    HWND control = window->control(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
}

void Win32Driver::showPageOf(HWND control)
{
    // The loop walks up from control towards the form; the ancestor whose parent is the tab
    // control is its page. The tab index counts TTabSheet rows in table order, so the third such
    // row is tab 2, and the click lands in the middle of that tab's rectangle.
    HWND tabs = window->control(PageControlName);
    for (HWND w = control; w && w != form(); w = ::GetParent(w)) {
        if (::GetParent(w) != tabs)
            continue;
        // The pages' tabs stand in the table's order.
        int tab = 0;
        for (const ControlRow& row : MainWindowControls()) {
            if (row.kind != Kind::TTabSheet)
                continue;
            if (window->control(row.name) == w) {
                if (activePage() == row.name)
                    return;
                RECT place{};
                ::SendMessageW(tabs, TCM_GETITEMRECT, tab, reinterpret_cast<LPARAM>(&place));
                const LPARAM at = MAKELPARAM((place.left + place.right) / 2, (place.top + place.bottom) / 2);
                ::SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
                ::SendMessageW(tabs, WM_LBUTTONUP, 0, at);
                pumpPending();
                EXPECT_EQ(activePage(), row.name);
                return;
            }
            ++tab;
        }
    }
}

void Win32Driver::mouse(HWND control, std::initializer_list<UINT> messages)
{
    // Every message lands at client point (10,10); button-up messages carry no key state and the
    // others carry MK_LBUTTON. They are posted rather than sent so they pass through the message
    // loop as input does, and pumpPending delivers them.
    const LPARAM at = MAKELPARAM(10, 10);
    for (const UINT message : messages)
        ::PostMessageW(control, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
    pumpPending();
}

void Win32Driver::click(const char* button)
{
    HWND control = find(button);
    // The assertion stops the click on a missing control; find has already reported it by name.
    ASSERT_NE(control, nullptr);
    showPageOf(control);
    mouse(control, {WM_LBUTTONDOWN, WM_LBUTTONUP});
}

void Win32Driver::type(const char* edit, const std::string& text) { ::SetWindowTextW(find(edit), Wide(text).c_str()); }

void Win32Driver::showPage(const char* page) { showPageOf(find(page)); }

std::string Win32Driver::activePage() { return window->activePage(PageControlName); }

Paths Win32Driver::items(const char* list)
{
    HWND control = find(list);
    Paths paths;
    const auto count = ::SendMessageW(control, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // The buffer is the text length plus one for the NUL that LB_GETTEXT writes, and it is
        // then cut to the length the message returns.
        std::wstring item(static_cast<std::size_t>(::SendMessageW(control, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        item.resize(static_cast<std::size_t>(
            ::SendMessageW(control, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
        paths.push_back(Utf8FromUtf16(item));
    }
    return paths;
}

bool Win32Driver::enabled(const char* control) { return ::IsWindowEnabled(find(control)) != FALSE; }

void Win32Driver::answer(std::optional<Paths> chosen)
{
    if (!chosen) {
        system.answer(std::nullopt);
        return;
    }
    // A single choice becomes the full path followed by a NUL. Two or more are split into the
    // folder of the first path and names relative to it, so C:\d\a and C:\d\b give the folder C:\d
    // with the names a and b.
    if (chosen->size() == 1) {
        system.answer(Wide(chosen->front()) + L'\0');
        return;
    }
    const std::string& first = chosen->front();
    const std::string folder = first.substr(0, first.find_last_of('\\'));
    std::vector<std::wstring> names;
    for (const std::string& path : *chosen) {
        EXPECT_EQ(path.substr(0, path.find_last_of('\\')), folder) << "the dialog chooses in one folder";
        names.push_back(Wide(path.substr(folder.size() + 1)));
    }
    system.answer(ChosenFiles(Wide(folder), names));
}

Paths Win32Driver::filters()
{
    // The dialog's filter: the description, NUL, the pattern, NUL, NUL.
    Paths filters;
    // Each filter must contain exactly three NULs: one after the description and two at the end.
    // The first is shown as a | and the last two are dropped, so Files NUL *.x NUL NUL reads
    // Files|*.x.
    for (const AskedDialog& dialog : system.dialogs) {
        std::wstring filter = dialog.filter;
        const auto nul = filter.find(L'\0');
        EXPECT_TRUE(nul != std::wstring::npos && filter.size() >= nul + 3 && filter.ends_with(std::wstring(2, L'\0')) &&
                    filter.find(L'\0', nul + 1) == filter.size() - 2)
            << Utf8FromUtf16(filter);
        if (nul != std::wstring::npos)
            filter[nul] = L'|';
        filters.push_back(Utf8FromUtf16(filter.substr(0, filter.size() - std::min<std::size_t>(filter.size(), 2))));
    }
    return filters;
}

Paths Win32Driver::takeShown()
{
    pumpPending();
    // Messages are pumped first so pending entries arrive; the result holds only the entries added
    // since the previous call, and m_taken marks how far earlier calls read.
    Paths shown(system.shown.begin() + static_cast<std::ptrdiff_t>(m_taken), system.shown.end());
    m_taken = system.shown.size();
    return shown;
}

Paths Win32Driver::opened()
{
    Paths addresses;
    for (const auto& [owner, address] : system.opened)
        addresses.push_back(Utf8FromUtf16(address));
    return addresses;
}

bool Win32Driver::minimised() { return ::IsIconic(form()) != FALSE; }

void Win32Driver::restore()
{
    ::SendMessageW(form(), WM_SYSCOMMAND, SC_RESTORE, 0); // from the taskbar
    pumpPending();
}

bool Win32Driver::shows() { return ::IsWindow(form()) && ::IsWindowVisible(form()); }

bool Win32Driver::closed()
{
    MSG quit{};
    // The window counts as closed when a WM_QUIT reached this thread's queue and the form is gone.
    // PM_REMOVE takes the quit message out of the queue so it cannot end a later loop.
    const bool quitting = pumpUntil([&] { return ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE; });
    return quitting && !::IsWindow(form());
}

bool Win32Driver::drop(const char* page, const Paths& paths)
{
    HWND target = find(page);
    showPageOf(target);
    // The shell drops only on a window that takes files.
    if (!(::GetWindowLongW(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
        return false;
    ::SendMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf(paths)), 0);
    pumpPending();
    return true;
}

bool Win32Driver::pressMovesWindow(const char* control, Press press)
{
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    // The subclass records WM_SYSCOMMAND on the form instead of letting the system's move loop
    // run. Capture is set as a real press sets it, so a control that starts a move has to release
    // it.
    EXPECT_TRUE(::SetWindowSubclass(form(), recordCommands, MoveSubclass, reinterpret_cast<DWORD_PTR>(&commands)));
    HWND target = find(control);
    showPageOf(target);
    UINT down = WM_LBUTTONDOWN, up = WM_LBUTTONUP;
    WPARAM keys = MK_LBUTTON;
    if (press.button == MouseButton::Right) {
        down = WM_RBUTTONDOWN, up = WM_RBUTTONUP, keys = MK_RBUTTON;
    } else if (press.button == MouseButton::Middle) {
        down = WM_MBUTTONDOWN, up = WM_MBUTTONUP, keys = MK_MBUTTON;
    }
    keys |= (press.shift ? MK_SHIFT : 0) | (press.ctrl ? MK_CONTROL : 0);
    const LPARAM at = control == std::string("Panel2") ? MAKELPARAM(200, 15) : MAKELPARAM(5, 5);
    ::SetCapture(target);
    ::SendMessageW(target, down, keys, at);
    // The system's move, as a press on a caption starts it (SC_MOVE with its
    // lowest bit set), the capture let go for it.
    const bool moved = commands == std::vector<std::pair<WPARAM, LPARAM>>{{0xF011, 0}} && ::GetCapture() == nullptr;
    // The button is released only when no move started.
    if (!moved)
        ::SendMessageW(target, up, 0, at);
    pumpPending();
    ::RemoveWindowSubclass(form(), recordCommands, MoveSubclass);
    return moved;
}

std::string Win32Driver::rowCondition(int condition)
{
    if (condition == 0)
        return "96 dpi";
    // Condition 1 reopens the window at 144 dpi; condition 0 keeps the current window as it is.
    open(144);
    return "144 dpi";
}

// Scales ListItemHeight from 96 dpi with rounding: at 144 dpi a height of 13 gives MulDiv(13, 144,
// 96), which is 19.5 rounded to 20.
int Win32Driver::scaledItemHeight() const { return ::MulDiv(ListItemHeight, m_dpi, 96); }

int Win32Driver::lineHeight(const char* list) { return fontLineHeight(find(list)); }

std::vector<Row> Win32Driver::rows(const char* list)
{
    HWND control = find(list);
    std::vector<Row> rows;
    const auto count = ::SendMessageW(control, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        RECT item{};
        ::SendMessageW(control, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        // Each row is the item's top and its height, taken from LB_GETITEMRECT in client
        // coordinates.
        rows.push_back({item.top, item.bottom - item.top});
    }
    return rows;
}

int Win32Driver::textWidth(const char* list, const std::string& text)
{
    HWND control = find(list);
    const std::wstring wide = Wide(text);
    HDC dc = ::GetDC(control);
    // The list's own font is selected into the DC so the measurement matches how the list draws;
    // the previous font is put back before the DC is released.
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return static_cast<int>(size.cx);
}

Sideways Win32Driver::sideways(const char* list)
{
    HWND control = find(list);
    Sideways sideways;
    sideways.barShows = scrollBarShows(control, OBJID_HSCROLL);
    sideways.reach = static_cast<int>(::SendMessageW(control, LB_GETHORIZONTALEXTENT, 0, 0));
    RECT client{};
    ::GetClientRect(control, &client);
    sideways.viewWidth = client.right;
    if (::SendMessageW(control, LB_GETCOUNT, 0, 0) > 0) {
        // The list's items span its horizontal extent; scrolled by the
        // position, their right edge is that far to the left.
        ::SendMessageW(control, WM_HSCROLL, SB_RIGHT, 0);
        // With the scroll at its right end, reach minus the position is where the items' right
        // edge sits in the view, so a reach of 400 and a position of 250 give 150. Afterwards the
        // list is scrolled back to the left.
        sideways.endShown = sideways.reach - ::GetScrollPos(control, SB_HORZ);
        ::SendMessageW(control, WM_HSCROLL, SB_LEFT, 0);
    }
    return sideways;
}

void Win32Driver::focus(const char* control)
{
    ::SetFocus(find(control));
    pumpPending();
}

// The focused control is named from the table; a focus outside the table reads (another window),
// and no focus at all reads (none).
std::string Win32Driver::focused()
{
    HWND focus = ::GetFocus();
    for (const ControlRow& row : MainWindowControls())
        if (focus && window->control(row.name) == focus)
            return row.name;
    return focus ? "(another window)" : "(none)";
}

void Win32Driver::press(Key key, bool shift, bool ctrl)
{
    // As the keyboard does: the modifiers held, the key's messages posted
    // to the control with the focus and dispatched (TranslateMessage makes
    // its character).
    const UINT virtualKey = key == Key::Tab ? VK_TAB : VK_SPACE;
    // Shift and Ctrl are written into the thread's keyboard state, which key-state queries see
    // while the posted messages are handled, and are cleared afterwards. Both messages carry a
    // repeat count of 1 and the scan code in bits 16 to 23; the key-up also sets bits 30 and 31.
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    ::SetKeyboardState(keys);
    HWND focus = ::GetFocus();
    EXPECT_NE(focus, nullptr);
    const UINT scan = ::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    ::PostMessageW(focus, WM_KEYDOWN, virtualKey, static_cast<LPARAM>(1 | (scan << 16)));
    ::PostMessageW(focus, WM_KEYUP, virtualKey, static_cast<LPARAM>(1 | (scan << 16) | (3u << 30)));
    pumpPending();
    keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
}

bool Win32Driver::pageShows(const char* page) { return ::IsWindowVisible(find(page)) != FALSE; }

std::string Win32Driver::text(const char* edit) { return Utf8FromUtf16(windowText(find(edit))); }

bool Win32Driver::takesDrops(const char* control)
{
    return (::GetWindowLongW(find(control), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
}

void Win32Driver::useSystemBoxes()
{
    Win32Seams seams = system.seams(m_dpi);
    // A default-constructed Win32Seams supplies the real message box, while the other seams stay
    // the fake system's.
    seams.messageBox = Win32Seams().messageBox; // the real MessageBoxW
    open(m_dpi, std::move(seams));
    // The answerer is created after reopening, and its thread timer answers the boxes that the new
    // window raises.
    m_boxAnswerer = std::make_unique<BoxAnswerer>();
}

std::vector<SystemBox> Win32Driver::systemBoxes() const
{
    // The list stays empty until useSystemBoxes has run.
    return m_boxAnswerer ? m_boxAnswerer->seen : std::vector<SystemBox>{};
}

} // namespace quendrel::test
