#pragma once

// The fixture of the Win32 window's own tests: the real Win32Window through
// Win32Driver, its boxes, dialog, shell and browser control answered by
// FakeSystem, worked with real messages.

#include "Win32Driver.h"

#include <gtest/gtest.h>

namespace quendrel::test {

class Win32WindowTest : public ::testing::Test {
protected:
    Win32Driver driver;
    FakeSystem& system = driver.system;
    FormSeams& formSeams = driver.formSeams;
    std::optional<Win32Window>& window = driver.window;

    void open(int dpi = 96) { driver.open(dpi); }
    HWND form() const { return driver.form(); }
    HWND find(const char* name) { return driver.find(name); }
    void showPageOf(HWND control) { driver.showPageOf(control); }
    void click(const char* name) { driver.click(name); }
    Paths items(const char* listBox) { return driver.items(listBox); }
};

} // namespace quendrel::test
