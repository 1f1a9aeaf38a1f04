#pragma once

#include "FakeDialog.h"
#include "form/Layout.h"
#include "form/Toolkit.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace quendrel::test {

// Records what the form asked of its toolkit, in order, and answers the
// dialogs from a queue prepared by the test (an empty queue cancels).
class FakeToolkit : public Toolkit, public FakeDialog {
public:
    std::vector<std::string> calls; // "message: ...", "status: ...", "show Panel3", ...
    std::map<std::string, std::string> texts;
    std::map<std::string, std::vector<std::string>> items;
    std::string page = ExtractionPage;
    // When set, navigate throws after logging its call, so a test can check how the form handles a
    // failing browser.
    bool navigationThrows = false;

    void showMessage(const std::string& text) override { calls.push_back("message: " + text); }
    void showErrorBox(const std::string& text) override { calls.push_back("error: " + text); }
    std::optional<std::vector<std::string>> chooseFiles(const std::string& filter) override
    {
        return answerDialog(filter);
    }
    // An edit never typed into gets an empty entry from the map, so it reads as empty text.
    std::string text(const char* control) override { return texts[control]; }
    void setCaption(const char* control, const std::string& text) override
    {
        // A caption on Panel1 is logged as "status: ...", which lets tests single out status
        // lines; any other control logs as "Name: text".
        calls.push_back(std::string(control) == "Panel1" ? "status: " + text : std::string(control) + ": " + text);
    }
    std::string activePage(const char*) override { return page; }
    void setActivePage(const char* pageControl, const char* name) override
    {
        // Storing the name makes later activePage calls return the page the form chose.
        page = name;
        calls.push_back(std::string("page ") + pageControl + ": " + name);
    }
    void showControl(const char* control) override { calls.push_back(std::string("show ") + control); }
    void enableControl(const char* control) override { calls.push_back(std::string("enable ") + control); }
    void setItems(const char* listBox, const std::vector<std::string>& shown) override { items[listBox] = shown; }
    void navigate(const char* browser, const std::string& address) override
    {
        calls.push_back(std::string("navigate ") + browser + ": " + address);
        if (navigationThrows)
            throw std::runtime_error("no browser");
    }
    void openAddress(const std::string& address) override { calls.push_back("open: " + address); }
    void startWindowDrag() override { calls.push_back("drag"); }
    void minimise() override { calls.push_back("minimise"); }
    void close() override { calls.push_back("close"); }
};

} // namespace quendrel::test
