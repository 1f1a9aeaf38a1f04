#pragma once

// The driver of the window's cases (WindowCases.h) for the form on its fake
// toolkit: a click runs what the form's Fire runs for the control, and
// what the form asks of the toolkit is read back from FakeToolkit.

#include "FakeToolkit.h"
#include "WindowDriver.h"

#include "form/Layout.h"
#include "form/Unit1.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace quendrel::test {

class FakeWindow {
public:
    FakeWindow()
        : m_form(m_toolkit, {[] { return std::chrono::year(2005) / std::chrono::July / 15; }, "http://127.0.0.1:1/"})
    {
        m_form.Fire("Form1", Event::Shown);
    }

    FakeToolkit& toolkit() { return m_toolkit; }
    TForm1& form() { return m_form; }

    void click(const char* button)
    {
        if (!enabled(button))
            return;
        showPageOf(button);
        m_form.Fire(button, Event::Click);
    }
    void type(const char* edit, const std::string& text) { m_toolkit.texts[edit] = text; }
    void showPage(const char* page) { m_toolkit.page = page; }
    std::string activePage() { return m_toolkit.page; }
    Paths items(const char* list) { return m_toolkit.items[list]; }
    bool enabled(const char* control)
    {
        const ControlRow* row = FindControl(MainWindowControls(), control);
        return row && (!(row->flags & Disabled) || calls("enable " + std::string(control)) > 0);
    }
    void answer(std::optional<Paths> chosen) { m_toolkit.dialogAnswers.push_back(std::move(chosen)); }
    Paths filters() { return m_toolkit.filters; }
    Paths takeShown()
    {
        Paths shown;
        for (; m_taken < m_toolkit.calls.size(); ++m_taken) {
            const std::string& call = m_toolkit.calls[m_taken];
            if (call.starts_with("message: ") || call.starts_with("error: ") || call.starts_with("status: "))
                shown.push_back(call);
        }
        return shown;
    }
    Paths opened()
    {
        Paths addresses;
        for (const std::string& call : m_toolkit.calls)
            if (call.starts_with("open: "))
                addresses.push_back(call.substr(6));
        return addresses;
    }
    bool minimised() { return calls("minimise") > m_restored; }
    void restore() { m_restored = calls("minimise"); }
    bool shows() { return calls("close") == 0; }
    bool closed() { return !shows(); }
    bool drop(const char* page, const Paths& paths)
    {
        showPage(page);
        m_form.FilesDropped(page, paths);
        return true;
    }
    // The form has one MouseDown event, whichever button went down; a press
    // and release on a button is its click.
    bool pressMovesWindow(const char* control, Press)
    {
        const std::size_t drags = calls("drag");
        m_form.Fire(control, Event::MouseDown);
        m_form.Fire(control, Event::Click);
        return calls("drag") > drags;
    }

private:
    std::size_t calls(const std::string& call) const
    {
        return static_cast<std::size_t>(std::count(m_toolkit.calls.begin(), m_toolkit.calls.end(), call));
    }
    // The page that holds the control, as the user brings it up to reach it.
    void showPageOf(const char* control)
    {
        const auto rows = MainWindowControls();
        for (const ControlRow* row = FindControl(rows, control); row && row->parent; row = FindControl(rows, row->parent))
            if (row->kind == Kind::TTabSheet)
                m_toolkit.page = row->name;
    }

    FakeToolkit m_toolkit;
    TForm1 m_form;
    std::size_t m_taken = 0;
    std::size_t m_restored = 0;
};

} // namespace quendrel::test
