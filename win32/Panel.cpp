/*
 * Registers one window class for panels and one for tab sheets, both with the same window
 * procedure, once per process. windowProc ties each window to its Panel through GWLP_USERDATA and
 * the creation parameter that makeWindow passes. From then on, every message goes first to the
 * host's childMessage and only then to message. Panels paint their bevel and caption themselves,
 * while sheets only fill their background and are shown by the page control. Mouse-button presses
 * and dropped files are passed on to the host.
 */
#include "Panel.h"

#include "form/Drops.h"
#include "win32/TextsW.h"
#include "files/Utf16.h"

#include <shellapi.h>

namespace quendrel {

namespace {

constexpr const wchar_t* PanelClass = L"TPanel";
constexpr const wchar_t* SheetClass = L"TTabSheet";

void registerClasses(WNDPROC windowProc)
{
    // A function-local static is initialised once, so both classes are registered by the first
    // Panel made.
    static const bool registered = [&] {
        // No CS_DBLCLKS: every press on a panel is a button-down message.
        WNDCLASSEXW container{};
        container.cbSize = sizeof container;
        container.lpfnWndProc = windowProc;
        container.hInstance = ::GetModuleHandleW(nullptr);
        container.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        container.lpszClassName = PanelClass;
        ::RegisterClassExW(&container);
        container.lpszClassName = SheetClass;
        ::RegisterClassExW(&container);
        return true;
    }();
    (void)registered;
}

} // namespace

Panel::Panel(const ControlRow& row, ControlHost& host, const ControlStyle& style)
    : Control(row, host, style)
{
    // Registering here makes sure the class exists before create asks for a window of it.
    registerClasses(windowProc);
}

void Panel::create(HWND parent, const Rect& place, int id)
{
    DWORD style = childStyle() | WS_CLIPCHILDREN;
    if (isPage())
        style &= ~WS_VISIBLE; // the page control shows its pages
    m_window = makeWindow(0, isPage() ? SheetClass : PanelClass, Wide(row().caption), style, parent, place, id);
    // Without DragAcceptFiles the window receives no WM_DROPFILES.
    if (TakesDrops(row().name))
        ::DragAcceptFiles(m_window, TRUE);
}

LRESULT CALLBACK Panel::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE is the first message carrying lpCreateParams, so m_window is stored here, before
    // makeWindow returns.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Panel*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Panel*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, find no pointer yet and
    // take the default handling.
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // The pointer is cleared first, so nothing reaches message after the control forgets its
        // window.
        self->forget();
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return self->message(message, wParam, lParam);
}

LRESULT Panel::message(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (m_host.childMessage(message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_ERASEBKGND:
        // A sheet is filled here. A panel's background is filled in paint, so for a panel the
        // erase draws nothing yet reports done.
        if (isPage()) {
            RECT area{};
            ::GetClientRect(m_window, &area);
            ::FillRect(reinterpret_cast<HDC>(wParam), &area, background());
        }
        return 1; // a panel paints all of itself
    case WM_PAINT:
        if (!isPage()) {
            PAINTSTRUCT paintStruct;
            HDC dc = ::BeginPaint(m_window, &paintStruct);
            paint(dc);
            ::EndPaint(m_window, &paintStruct);
            return 0;
        }
        // A sheet's WM_PAINT goes to DefWindowProcW, which validates the area.
        break;
    case WM_PRINTCLIENT:
        if (!isPage()) {
            paint(reinterpret_cast<HDC>(wParam));
        } else {
            RECT area{};
            ::GetClientRect(m_window, &area);
            ::FillRect(reinterpret_cast<HDC>(wParam), &area, background());
        }
        return 0;
    case WM_SETFONT:
        m_captionFont = reinterpret_cast<HFONT>(wParam);
        // LOWORD of lParam is the redraw flag of WM_SETFONT.
        if (LOWORD(lParam))
            ::InvalidateRect(m_window, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_captionFont);
    case WM_SETTEXT:
        // The default procedure stores the text; the panel is then invalidated so that the caption
        // is painted anew.
        result = ::DefWindowProcW(m_window, message, wParam, lParam);
        ::InvalidateRect(m_window, nullptr, TRUE);
        return result;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
        // Any button, whatever the shift keys; a press on a child control
        // goes to that control, not here.
        m_host.fire(*this, Event::MouseDown);
        return message == WM_XBUTTONDOWN ? TRUE : 0;
    case WM_DROPFILES:
        drop(reinterpret_cast<HDROP>(wParam));
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(m_window, message, wParam, lParam);
}

void Panel::drop(HDROP files)
{
    std::vector<std::string> paths;
    // An index of 0xFFFFFFFF asks DragQueryFileW for the number of files.
    const UINT count = ::DragQueryFileW(files, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring path(static_cast<std::size_t>(::DragQueryFileW(files, i, nullptr, 0)) + 1, L'\0');
        path.resize(::DragQueryFileW(files, i, path.data(), static_cast<UINT>(path.size())));
        if (!path.empty())
            paths.push_back(Utf8FromUtf16(path));
    }
    ::DragFinish(files);
    // The host hears only of a non-empty list, and only from a panel whose name TakesDrops
    // accepts.
    if (TakesDrops(row().name) && !paths.empty())
        m_host.filesDropped(*this, paths);
}

void Panel::paint(HDC dc)
{
    RECT area{};
    ::GetClientRect(m_window, &area);
    ::FillRect(dc, &area, background());
    if (!(row().flags & NoBevel)) {
        ::DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
        ::InflateRect(&area, -1, -1);
    }
    const std::wstring caption = WindowText(m_window);
    // makeWindow sends WM_SETFONT, so the caption font is normally that one; font() covers a null.
    HGDIOBJ oldFont = ::SelectObject(dc, m_captionFont ? m_captionFont : font());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    const UINT alignment = row().flags & LeftJustify ? DT_LEFT : DT_CENTER;
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &area,
                alignment | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, oldFont);
}

} // namespace quendrel
