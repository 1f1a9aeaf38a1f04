/*
 * Builds the main window from the layout table, keeps pointers to the controls the handlers use,
 * and connects each row of Bindings to its member handler. Commands that touch jobs go through
 * run, which calls them under Guarded and then redraws the four list boxes from the extraction and
 * packing job lists. File dialogs, messages and the output folder are reached through m_desk. That
 * is either the seam's Desk or a QtDesk that the window owns. Form1 and PlayerPath are shared by
 * the whole program.
 */
#include "Unit1.h"

#include "BatchRuns.h"
#include "Controls.h"
#include "JobCommands.h"
#include "Layout.h"
#include "MessageBoxes.h"
#include "QtDesk.h"
#include "WindowDrag.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QWebEngineView>

#include <array>
#include <stdexcept>
#include <utility>

namespace quendrel {

// The destructor clears it only while it still points at the window being destroyed.
TForm1* Form1 = nullptr;
std::string PlayerPath;

namespace {

enum class Event { Shown, MouseDown, Click };

struct Binding {
    const char* control;
    Event event;
    // A member handler, called on the window that made the connection.
    void (TForm1::*handler)();
};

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

template <class T>
T* control(const QHash<QString, QWidget*>& controls, const char* name)
{
    // value gives nullptr for an unknown name, and qobject_cast gives nullptr for another class,
    // so both end in the logic_error.
    auto* found = qobject_cast<T*>(controls.value(QString::fromLatin1(name)));
    if (!found)
        throw std::logic_error(std::string("the layout has no control ") + name + " of the class the window needs");
    return found;
}

void showPaths(QListWidget& list, const std::vector<std::string>& paths)
{
    QStringList items;
    items.reserve(static_cast<qsizetype>(paths.size()));
    for (const std::string& path : paths)
        items.append(QString::fromStdString(path));
    // Clearing first leaves exactly the given paths, in order; an empty vector empties the list.
    list.clear();
    list.addItems(items);
}

} // namespace

TForm1::TForm1(WindowSeams seams, QWidget* parent)
    : QWidget(parent)
    , m_seams(std::move(seams))
{
    // The name table is local and dies with the constructor. Only the pointers kept below survive,
    // and each lookup throws when the layout lacks the name or the class differs.
    const QHash<QString, QWidget*> controls = BuildControls(*this, MainWindowControls());
    Panel1 = control<Panel>(controls, "Panel1");
    Panel2 = control<Panel>(controls, "Panel2");
    Panel3 = control<Panel>(controls, "Panel3");
    PageControl1 = control<QTabWidget>(controls, "PageControl1");
    TabSheet1 = control<QWidget>(controls, "TabSheet1");
    TabSheet3 = control<QWidget>(controls, "TabSheet3");
    ListBox1 = control<QListWidget>(controls, "ListBox1");
    ListBox2 = control<QListWidget>(controls, "ListBox2");
    ListBox3 = control<QListWidget>(controls, "ListBox3");
    ListBox4 = control<QListWidget>(controls, "ListBox4");
    SpeedButton4 = control<QToolButton>(controls, "SpeedButton4");
    Edit1 = control<QLineEdit>(controls, "Edit1");
    OpenDialog1 = control<QFileDialog>(controls, "OpenDialog1");
    WebBrowser1 = control<QWebEngineView>(controls, "WebBrowser1");

    // A Desk from the seams is used but not owned, so it must outlive the window. Otherwise the
    // window owns a QtDesk built on itself.
    if (m_seams.desk) {
        m_desk = m_seams.desk;
    } else {
        m_ownDesk = std::make_unique<QtDesk>(*this);
        m_desk = m_ownDesk.get();
    }

    for (const Binding& binding : Bindings) {
        // Rows may share a member: SpeedButton16 and SpeedButton8 both run SpeedButton8Click.
        auto handler = [this, member = binding.handler] { (this->*member)(); };
        switch (binding.event) {
        case Event::Shown:
            // The Form1 row must resolve to a TForm1, which has the shown signal.
            connect(control<TForm1>(controls, binding.control), &TForm1::shown, this, handler);
            break;
        case Event::MouseDown:
            connect(control<Panel>(controls, binding.control), &Panel::mouseDown, this, handler);
            break;
        case Event::Click:
            connect(control<QAbstractButton>(controls, binding.control), &QAbstractButton::clicked, this, handler);
            break;
        }
    }
}

TForm1::~TForm1()
{
    // Another window may have taken Form1 since, and then it is left alone.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::SetStatus(const QString& text) { Panel1->setCaption(text); }

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored from the taskbar is shown again by the system;
    // only the program's own show counts.
    if (!event->spontaneous())
        emit shown();
}

template <class Operation>
void TForm1::run(Operation&& operation)
{
    Guarded(std::forward<Operation>(operation));
    showJobs();
}

void TForm1::showJobs()
{
    showPaths(*ListBox1, m_extraction.sources);
    showPaths(*ListBox2, m_extraction.targets);
    showPaths(*ListBox3, m_packing.sources);
    showPaths(*ListBox4, m_packing.targets);
}

void TForm1::FormShow() { run([this] { ShowDatedWebPage(); }); }

// Not through run: dragging changes no job, so the lists are not redrawn.
void TForm1::Panel2MouseDown() { StartWindowDrag(*this, *Panel2, Panel2->pressedAt()); }

void TForm1::SpeedButton1Click()
{
    run([this] {
        // The report writes each status text into Panel1 through SetStatus, and it lives only for
        // this run.
        StatusReport report(StatusReport::Run::Extraction, *m_desk, [this](const std::string& text) {
            SetStatus(QString::fromStdString(text));
        });
        RunExtraction(m_extraction, report);
    });
}

void TForm1::SpeedButton2Click() { run([this] { AddProjectors(m_extraction, *m_desk); }); }

// Closing and minimising skip run and the list redraw.
void TForm1::SpeedButton3Click() { close(); }

void TForm1::SpeedButton4Click()
{
    run([this] {
        StatusReport report(StatusReport::Run::Packing, *m_desk, [this](const std::string& text) {
            SetStatus(QString::fromStdString(text));
        });
        RunPacking(m_packing, PlayerPath, report);
    });
}

void TForm1::SpeedButton6Click() { run([this] { AddMovies(m_packing, *m_desk); }); }

void TForm1::SpeedButton8Click() { run([this] { OpenHomePage(); }); }

void TForm1::SpeedButton11Click() { run([this] { ClearExtractionJobs(m_extraction); }); }

void TForm1::SpeedButton12Click()
{
    // "Exe --> Swf" retargets the extraction list; "Swf --> Exe" and "About" the packing list.
    run([this] {
        RetargetJobs(PageControl1->currentWidget() == TabSheet1 ? m_extraction : m_packing, *m_desk);
    });
}

void TForm1::SpeedButton13Click() { showMinimized(); }

void TForm1::SpeedButton14Click()
{
    run([this] {
        // A true result enables SpeedButton4, the packing button; a false one leaves it as it was.
        if (ChoosePlayer(PlayerPath, *m_desk))
            SpeedButton4->setEnabled(true); // and never disabled again
    });
}

void TForm1::SpeedButton15Click() { run([this] { ClearPackingJobs(m_packing); }); }

void TForm1::OpenHomePage()
{
    // Whether a browser opened is not looked at: a failure shows nothing.
    m_seams.openInBrowser(QUrl(HomePageLink));
}

void TForm1::ShowDatedWebPage()
{
    // Up to the cut-over the window stays on its page and no web page is loaded.
    if (!IsPastCutOver(m_seams.today()))
        return;
    // The page switch and Panel3 come before the load, so they hold even when load throws.
    PageControl1->setCurrentWidget(TabSheet3);
    Panel3->show();
    try {
        WebBrowser1->load(m_seams.webPageAddress);
    } catch (...) {
        // The browser shows the page's own errors; the navigation call's
        // are dropped.
    }
}

} // namespace quendrel
