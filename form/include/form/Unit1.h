#pragma once

#include "jobs/BatchRuns.h"
#include "form/Boxes.h"
#include "jobs/JobList.h"
#include "form/Toolkit.h"
#include "form/WebLinks.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quendrel {

// What the form needs of the world beyond its toolkit. Each defaults to the
// real thing; tests put a fixed date or a loopback address in its place.
struct FormSeams {
    std::function<std::chrono::year_month_day()> today = LocalToday;
    // Where ShowDatedWebPage sends the embedded browser.
    std::string webPageAddress = WebPageAddress;
};

enum class Event { Shown, MouseDown, Click };

// The main window without a toolkit: the handlers of its events and the
// state they work on. A renderer builds the controls of MainWindowControls(),
// implements Toolkit and sends each event of its controls to Fire.
class TForm1 {
public:
    explicit TForm1(Toolkit& toolkit, FormSeams seams = {});
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Runs the handler that TForm1Bindings() gives the event of the control
    // named control; an event without one does nothing. Under the error
    // guard: nothing a handler throws reaches the toolkit's dispatch.
    void Fire(std::string_view control, Event event);

    // Event handlers; each runs one operation to its end.
    void FormShow();
    void Panel2MouseDown();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton6Click();
    void SpeedButton8Click();
    void SpeedButton11Click();
    void SpeedButton12Click();
    void SpeedButton13Click();
    void SpeedButton14Click();
    void SpeedButton15Click();

    // The About page's operations.
    void OpenHomePage();
    void ShowDatedWebPage();

    // Files dropped from a file manager on the page named page, in the
    // order dropped: on "Exe --> Swf" and "Swf --> Exe" taken as that page's
    // open dialog would have given them (DroppedFiles) and added as its open
    // button adds a choice; on "About" nothing happens. Under the error
    // guard, as Fire.
    void FilesDropped(std::string_view page, const std::vector<std::string>& paths);

    // The player program that packing copies; empty until one is chosen.
    std::string PlayerPath;

private:
    class FormDesk;

    // The caption of the status panel Panel1.
    void SetStatus(const std::string& text);

    // Runs a command under the error guard, then shows the job lists as
    // the command left them.
    template <class Operation>
    void run(Operation&& operation);
    void showJobs();
    // The list of the page showing: "Exe --> Swf" the extraction list,
    // "Swf --> Exe" and "About" the packing list.
    JobList& jobsOfPageShowing();

    Toolkit& m_toolkit;
    FormSeams m_seams;
    std::unique_ptr<FormDesk> m_desk;
    JobList m_extraction; // ListBox1, ListBox2
    JobList m_packing;    // ListBox3, ListBox4
    // What each run shows: its status texts through SetStatus, its messages.
    StatusReport m_extractionReport;
    StatusReport m_packingReport;
};

struct Binding {
    const char* control;
    Event event;
    void (TForm1::*handler)();
};

// Which handler each event of a control runs. No other control has one.
std::span<const Binding> TForm1Bindings();

// Runs operation; an error that leaves it is shown in the toolkit's error
// box, with the full-stop rule, and the caller carries on as after a normal
// return.
template <class Operation>
void Guarded(Toolkit& toolkit, Operation&& operation)
{
    try {
        operation();
    } catch (const std::exception& error) {
        toolkit.showErrorBox(WithFullStop(error.what()));
    }
}

} // namespace quendrel
