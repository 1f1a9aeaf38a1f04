#pragma once

// The fixture of the window's tests: the real Win32Window, its boxes, dialog
// and shell answered by FakeSystem, driven with real messages.

#include "Win32TestSupport.h"

#include "Utf16.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quendrel::test {

using Paths = std::vector<std::string>;

class Win32WindowTest : public ::testing::Test {
protected:
    FakeSystem system;
    FormSeams formSeams{[] { return std::chrono::year(2005) / std::chrono::July / 15; }, "http://127.0.0.1:1/pelmora.asp?input=brimvane"};
    std::optional<Win32Window> window;

    void SetUp() override { open(); }

    void open(int dpi = 96)
    {
        window.reset();
        window.emplace(system.seams(dpi), formSeams);
        window->show();
        pumpPending();
    }
    HWND find(const char* name)
    {
        HWND control = window->control(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // Clicks the tab of the page that holds control, as the user does.
    void showPageOf(HWND control)
    {
        HWND tabs = window->control("PageControl1");
        for (HWND w = control; w && w != window->handle(); w = ::GetParent(w)) {
            if (::GetParent(w) != tabs)
                continue;
            const int count = static_cast<int>(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                if (window->activePage("PageControl1") == std::string(pageName(i)) && w == window->control(pageName(i)))
                    return;
                if (w != window->control(pageName(i)))
                    continue;
                RECT tab{};
                ::SendMessageW(tabs, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&tab));
                const LPARAM at = MAKELPARAM((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
                ::SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
                ::SendMessageW(tabs, WM_LBUTTONUP, 0, at);
                pumpPending();
                ASSERT_EQ(window->activePage("PageControl1"), pageName(i));
                return;
            }
        }
    }
    static const char* pageName(int index)
    {
        static const char* const names[] = {"TabSheet1", "TabSheet2", "TabSheet3"};
        return names[index];
    }
    void click(const char* name)
    {
        HWND button = find(name);
        ASSERT_NE(button, nullptr);
        showPageOf(button);
        ::SendMessageW(button, BM_CLICK, 0, 0);
        pumpPending();
    }
    Paths items(const char* listBox)
    {
        HWND list = find(listBox);
        Paths paths;
        const auto count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            std::wstring item(static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
            item.resize(static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
            paths.push_back(Utf8FromUtf16(item));
        }
        return paths;
    }
    std::string status() { return Utf8FromUtf16(windowText(find("Panel1"))); }
    std::vector<std::wstring> boxTexts()
    {
        std::vector<std::wstring> texts;
        for (const AskedBox& box : system.boxes)
            texts.push_back(box.text);
        return texts;
    }
    // A dialog answer: the folder and its names, or one full path.
    static std::wstring chosen(const std::wstring& folder, const std::vector<std::wstring>& names)
    {
        std::wstring buffer = folder;
        for (const std::wstring& name : names) {
            buffer += L'\0';
            buffer += name;
        }
        return buffer + L'\0';
    }
};

} // namespace quendrel::test
