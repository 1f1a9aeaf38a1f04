/*
 * Wires the window's control events to the job commands and shows their results. The Bindings
 * table maps a control name and event to a member handler, and Fire looks it up and runs it under
 * Guarded. Most handlers go through run, which guards one job command and then refreshes all four
 * list boxes from the two JobLists. FormDesk adapts the Toolkit to the Desk that commands and the
 * two StatusReports use, and status texts reach Panel1 through SetStatus.
 */
#include "form/Unit1.h"

#include "jobs/BatchRuns.h"
#include "jobs/Desk.h"
#include "form/Drops.h"
#include "jobs/JobCommands.h"
#include "jobs/JobTexts.h"
#include "form/Layout.h"

#include <array>
#include <utility>

namespace quendrel {

namespace {

// clang-format off
const std::array<Binding, 14> Bindings{{
    {"Form1",         Event::Shown,     &TForm1::FormShow},           // ShowDatedWebPage
    {"Panel2",        Event::MouseDown, &TForm1::Panel2MouseDown},    // StartWindowDrag
    {"SpeedButton3",  Event::Click,     &TForm1::SpeedButton3Click},  // "X": close
    {"SpeedButton13", Event::Click,     &TForm1::SpeedButton13Click}, // "_": minimise
    {"SpeedButton16", Event::Click,     &TForm1::SpeedButton8Click},  // OpenHomePage
    {"SpeedButton2",  Event::Click,     &TForm1::SpeedButton2Click},  // AddProjectors
    {"SpeedButton1",  Event::Click,     &TForm1::SpeedButton1Click},  // RunExtraction
    {"SpeedButton11", Event::Click,     &TForm1::SpeedButton11Click}, // ClearExtractionJobs
    {"SpeedButton6",  Event::Click,     &TForm1::SpeedButton6Click},  // AddMovies
    {"SpeedButton4",  Event::Click,     &TForm1::SpeedButton4Click},  // RunPacking
    {"SpeedButton14", Event::Click,     &TForm1::SpeedButton14Click}, // ChoosePlayer
    {"SpeedButton15", Event::Click,     &TForm1::SpeedButton15Click}, // ClearPackingJobs
    {"SpeedButton12", Event::Click,     &TForm1::SpeedButton12Click}, // RetargetJobs
    {"SpeedButton8",  Event::Click,     &TForm1::SpeedButton8Click},  // OpenHomePage
}};
// clang-format on

} // namespace

std::span<const Binding> TForm1Bindings() { return Bindings; }

// What the job-list commands and the runs need of the window, from its toolkit.
class TForm1::FormDesk final : public Desk {
public:
    // Keeps a reference, so the toolkit must outlive the form.
    explicit FormDesk(Toolkit& toolkit)
        : m_toolkit(toolkit)
    {
    }

    void showMessage(const std::string& text) override { m_toolkit.showMessage(text); }
    std::optional<std::vector<std::string>> chooseFiles(const std::string& filter) override
    {
        return m_toolkit.chooseFiles(filter);
    }
    // Reads Edit1 each time it is asked, so the folder is whatever the box holds when a command
    // runs.
    std::string outputFolderText() override { return m_toolkit.text("Edit1"); }

private:
    Toolkit& m_toolkit;
};

// m_desk is declared before both reports, so *m_desk already exists when they bind to it. Their
// lambdas capture this to send status texts to Panel1.
TForm1::TForm1(Toolkit& toolkit, FormSeams seams)
    : m_toolkit(toolkit)
    , m_seams(std::move(seams))
    , m_desk(std::make_unique<FormDesk>(toolkit))
    , m_extractionReport(StatusReport::Run::Extraction, *m_desk, [this](const std::string& text) { SetStatus(text); })
    , m_packingReport(StatusReport::Run::Packing, *m_desk, [this](const std::string& text) { SetStatus(text); })
{
}

// The program empties the player on its way out.
TForm1::~TForm1() { PlayerPath.clear(); }

void TForm1::SetStatus(const std::string& text) { m_toolkit.setCaption("Panel1", text); }

void TForm1::Fire(std::string_view control, Event event)
{
    // The first binding matching both event and control name wins; an unmatched pair returns
    // silently.
    for (const Binding& binding : Bindings) {
        if (binding.event == event && control == binding.control) {
            // Handlers that use run are guarded twice. run's inner guard shows a command's error,
            // and this outer one catches anything showJobs throws.
            Guarded(m_toolkit, [&] { (this->*binding.handler)(); });
            return;
        }
    }
}

template <class Operation>
void TForm1::run(Operation&& operation)
{
    // showJobs runs even after the command failed, so the list boxes show whatever the command had
    // changed before the error.
    Guarded(m_toolkit, std::forward<Operation>(operation));
    showJobs();
}

void TForm1::showJobs()
{
    // Each refresh replaces the items of all four boxes, including lists the command did not
    // touch.
    m_toolkit.setItems("ListBox1", m_extraction.sources);
    m_toolkit.setItems("ListBox2", m_extraction.targets);
    m_toolkit.setItems("ListBox3", m_packing.sources);
    m_toolkit.setItems("ListBox4", m_packing.targets);
}

JobList& TForm1::jobsOfPageShowing()
{
    // Any page other than the extraction page, About included, selects the packing list.
    return m_toolkit.activePage(PageControlName) == ExtractionPage ? m_extraction : m_packing;
}

void TForm1::FormShow() { run([this] { ShowDatedWebPage(); }); }

// Window commands such as drag, close and minimise skip run, so they do no list refresh and have
// no inner guard.
void TForm1::Panel2MouseDown() { m_toolkit.startWindowDrag(); }

void TForm1::SpeedButton1Click() { run([this] { RunExtraction(m_extraction, m_extractionReport); }); }

void TForm1::SpeedButton2Click() { run([this] { AddProjectors(m_extraction, *m_desk); }); }

void TForm1::SpeedButton3Click() { m_toolkit.close(); }

void TForm1::SpeedButton4Click() { run([this] { RunPacking(m_packing, PlayerPath, m_packingReport); }); }

void TForm1::SpeedButton6Click() { run([this] { AddMovies(m_packing, *m_desk); }); }

void TForm1::SpeedButton8Click() { run([this] { OpenHomePage(); }); }

void TForm1::SpeedButton11Click() { run([this] { ClearExtractionJobs(m_extraction); }); }

// The list is chosen when the click runs, by the page showing at that moment.
void TForm1::SpeedButton12Click() { run([this] { RetargetJobs(jobsOfPageShowing(), *m_desk); }); }

void TForm1::SpeedButton13Click() { m_toolkit.minimise(); }

void TForm1::SpeedButton14Click()
{
    run([this] {
        // Enables the convert button only when ChoosePlayer reports a choice; a cancelled choice
        // leaves it as it was.
        if (ChoosePlayer(PlayerPath, *m_desk))
            m_toolkit.enableControl("SpeedButton4"); // and never disabled again
    });
}

void TForm1::SpeedButton15Click() { run([this] { ClearPackingJobs(m_packing); }); }

void TForm1::OpenHomePage()
{
    // Whether a browser opened is not looked at: a failure shows nothing.
    m_toolkit.openAddress(HomePageLink);
}

void TForm1::FilesDropped(std::string_view page, const std::vector<std::string>& paths)
{
    // DroppedFiles is called inside run, so a folder that cannot be listed is shown by run's guard
    // and the lists are still refreshed. A page that matches neither name does nothing and does no
    // refresh.
    Guarded(m_toolkit, [&] {
        if (page == ExtractionPage)
            run([&] { AddProjectorPaths(m_extraction, DroppedFiles(paths, texts::ProjectorFilter)); });
        else if (page == PackingPage)
            run([&] { AddMoviePaths(m_packing, DroppedFiles(paths, texts::MovieFilter)); });
    });
}

void TForm1::ShowDatedWebPage()
{
    // Up to the cut-over day the window stays as it opened.
    if (!IsPastCutOver(m_seams.today()))
        return;
    // Switches to the About page and reveals Panel3, which the table starts hidden and which holds
    // the browser.
    m_toolkit.setActivePage(PageControlName, AboutPage);
    m_toolkit.showControl("Panel3");
    // catch (...) also swallows errors that are not std::exception, so nothing from navigate
    // reaches run's error box.
    try {
        m_toolkit.navigate("WebBrowser1", m_seams.webPageAddress);
    } catch (...) {
        // The browser shows the page's own errors; the navigation call's
        // are dropped.
    }
}

} // namespace quendrel
