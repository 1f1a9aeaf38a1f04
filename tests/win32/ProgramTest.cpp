// The real quendrel.exe, started as a user starts it: its window comes up,
// and "X" ends the program.

#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <commctrl.h>

using namespace quendrel::test;

namespace {

// Builds the path of name in the running executable's folder. The buffer holds 32768 wide
// characters and is trimmed to the length GetModuleFileNameW returns; everything after the last
// slash or backslash is then replaced by name, so C:\t\tests.exe with quendrel.exe gives
// C:\t\quendrel.exe.
std::wstring besideThisProgram(const wchar_t* name)
{
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// The search is depth first: each child is checked, then its own descendants, before its next
// sibling, and the first match in that order is returned.
HWND descendantWithText(HWND parent, const wchar_t* windowClass, const wchar_t* text)
{
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (className(child) == windowClass && windowText(child) == text)
            return child;
        if (HWND found = descendantWithText(child, windowClass, text))
            return found;
    }
    return nullptr;
}

// The destructor ends a child that is still running with exit code 99 and closes both handles, so
// a test that fails before clicking X does not leave the program behind.
struct Process {
    PROCESS_INFORMATION info{};
    ~Process()
    {
        if (info.hProcess) {
            if (::WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT)
                ::TerminateProcess(info.hProcess, 99);
            ::CloseHandle(info.hProcess);
            ::CloseHandle(info.hThread);
        }
    }
};

TEST(Program, QuendrelExeShowsItsWindowAndEndsWithX)
{
    const std::wstring program = besideThisProgram(L"quendrel.exe");
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    Process process;
    ASSERT_TRUE(::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process.info))
        << ::GetLastError();

    struct Search {
        DWORD process;
        HWND form;
    } search{process.info.dwProcessId, nullptr};
    // The search runs again on every round, with form cleared first, because the window may not
    // exist yet. The callback stops enumerating at the first visible TForm1 window owned by the
    // child process.
    const bool up = pumpUntil([&] {
        search.form = nullptr;
        ::EnumWindows([](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner != s->process || className(window) != L"TForm1" || !::IsWindowVisible(window))
                return TRUE;
            s->form = window;
            return FALSE;
        }, reinterpret_cast<LPARAM>(&search));
        return search.form != nullptr;
    }, std::chrono::seconds(30));
    ASSERT_TRUE(up) << "no window";
    HWND form = search.form;
    EXPECT_EQ(windowText(form), L"Form1");
    RECT place{};
    ::GetWindowRect(form, &place);
    EXPECT_EQ(place.left, 207);
    EXPECT_EQ(place.top, 101);
    EXPECT_EQ(place.right, 207 + 490);
    EXPECT_EQ(place.bottom, 101 + 407);
    EXPECT_EQ(::GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_APPWINDOW, WS_EX_APPWINDOW);

    // Long past the cut-over: the window opens on "About", the web page over the memo.
    HWND tabs = findDescendant(form, L"SysTabControl32");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(::SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 2);
    HWND status = descendantWithText(form, L"TPanel", L"    http://www.harvilo.example");
    EXPECT_NE(status, nullptr);

    HWND close = descendantWithText(form, L"Button", L"X");
    ASSERT_NE(close, nullptr);
    ::SendMessageW(close, BM_CLICK, 0, 0);
    // Clicking X must end the process within 30 seconds with exit code 0. exitCode starts at 1, so
    // a failed GetExitCodeProcess cannot pass the check.
    ASSERT_EQ(::WaitForSingleObject(process.info.hProcess, 30000), WAIT_OBJECT_0) << "still running after X";
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.info.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(::IsWindow(form));
}

} // namespace
