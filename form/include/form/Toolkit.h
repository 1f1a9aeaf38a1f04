#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quendrel {

// What the form asks of the toolkit that draws it. Controls are named as in
// the layout table; every text is UTF-8. Each renderer implements it with
// its own controls and boxes; the form's tests with a fake.
class Toolkit {
public:
    virtual ~Toolkit() = default;

    // ShowMessage: a modal box centred on the screen with the text, no icon
    // and one OK button, titled by DefaultTitle; returns once it is closed.
    virtual void showMessage(const std::string& text) = 0;
    // The error box: as ShowMessage, with the error icon. text is shown as
    // it stands (the form has applied WithFullStop).
    virtual void showErrorBox(const std::string& text) = 0;
    // OpenDialog1 with filter "Description|*.Ext": the chosen paths in the
    // dialog's order, or nothing when cancelled.
    virtual std::optional<std::vector<std::string>> chooseFiles(const std::string& filter) = 0;

    virtual std::string text(const char* control) = 0;                         // an edit box's text
    virtual void setCaption(const char* control, const std::string& text) = 0; // a panel's caption
    virtual std::string activePage(const char* pageControl) = 0;               // the name of the page showing
    virtual void setActivePage(const char* pageControl, const char* page) = 0;
    virtual void showControl(const char* control) = 0;
    virtual void enableControl(const char* control) = 0;
    virtual void setItems(const char* listBox, const std::vector<std::string>& items) = 0;
    // Tells the embedded browser to load address; may throw.
    virtual void navigate(const char* browser, const std::string& address) = 0;

    // Opens address in the user's default browser; its result is not looked at.
    virtual void openAddress(const std::string& address) = 0;
    // Lets the system move the window with the mouse until the button that
    // just went down is released.
    virtual void startWindowDrag() = 0;
    virtual void minimise() = 0;
    // Closes the main window, which ends the program.
    virtual void close() = 0;
};

} // namespace quendrel
