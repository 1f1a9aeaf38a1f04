#include "TreeExtraction.h"

#include "EmbeddedMovies.h"
#include "FileStream.h"
#include "Folder.h"
#include "MacBundle.h"
#include "PathRules.h"
#include "ProjectorLayout.h"
#include "TargetLedger.h"
#include "Utf8Path.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;

namespace quendrel {

namespace {

// A folder of the walk, shared by the files in it that wait for their look.
struct WalkedFolder {
    Folder folder;
    std::vector<std::string> below; // the names of the folders from the root down to it
};

// One step of the walk, in the walk's order: a file to look into, or a
// folder that could not be opened or listed.
struct Step {
    std::shared_ptr<const WalkedFolder> in; // the folder a walked file lies in; none for a root
    std::string name;                       // in that folder
    std::string source;                     // a walked file's made by the look, off the walk's thread
    std::string target;                     // a walked file's named only where it is needed
    bool folderFailed = false;              // the step is a folder that could not be opened or listed
    bool bundle = false;                    // the step is a Mac bundle, a folder taken as one projector
    bool scan = false;                      // the file is scanned for movies by their signatures
    bool looked = false;                    // no more to do but report it

    // What the look found.
    std::optional<InputFile> input;
    Recognition recognition;
    std::optional<MacProjector> mac;
    std::vector<FoundMovie> found; // a scan's first movies, written in order
    std::uint64_t scanOnFrom = 0;  // where the scan goes on once they are written; 0: it is done
    std::optional<FileError> error;
    std::exception_ptr fault; // anything but a file error, for the walk to rethrow
};

// A scan keeps so many movies of a file at most before they are written;
// the rest are found as the copies go on, so that memory stays bounded
// whatever a file holds.
constexpr std::size_t MostFoundAhead = 64;

struct ScanPaused {
    std::uint64_t at;
};

// Opens a step's file and tells its layout; only a projector stays open, for
// the copy, which then reads the very file that was looked into. Touches the
// step's findings only, not whether it has been looked into. A walked file's
// path is kept only where a text will name it: most files are no projectors.
void lookInto(Step& step)
{
    thread_local std::string path;
    try {
        if (step.in) {
            path = step.in->folder.path();
            path = NativePaths::Join(path, step.name);
        } else {
            path = step.source;
        }
        if (step.bundle) {
            step.source = path;
            step.mac = step.in ? MacProjector::open(step.in->folder, step.name, path) : MacProjector::open(path);
            return;
        }
        if (step.scan) {
            InputFile input = step.in ? InputFile(step.in->folder, step.name, path)
                                      : InputFile(path, InputSharing::ShareRead);
            try {
                ForEachEmbeddedMovie(input, 0, [&](const FoundMovie& movie) {
                    step.found.push_back(movie);
                    if (step.found.size() == MostFoundAhead)
                        throw ScanPaused{movie.offset + movie.facts.extent};
                });
            } catch (const ScanPaused& paused) {
                step.scanOnFrom = paused.at;
            }
            if (!step.found.empty())
                step.input.emplace(std::move(input));
        } else if (step.in) {
            FileLook look = step.in->folder.look(step.name, path);
            step.recognition = look.recognition;
            step.input = std::move(look.projector);
        } else {
            InputFile input(path, InputSharing::ShareRead);
            step.recognition = RecogniseProjector(input, Layouts::All);
            if (step.recognition.layout != ProjectorLayout::None)
                step.input.emplace(std::move(input));
        }
        if (step.input)
            step.source = path;
    } catch (const FileError& error) {
        step.source = path;
        step.error = error;
    } catch (...) {
        step.fault = std::current_exception();
    }
}

// Looks into the walk's files on every core, ahead of the walk, while the
// walk finishes each step in its own order once it has been looked into:
// what the run reports and writes is exactly what a walk on one thread
// would. The walk hands steps over a batch at a time and helps with the
// looking while it waits; at most a window of steps wait at once, so that
// memory and open files stay bounded whatever the tree holds.
class LookAhead {
public:
    static constexpr std::size_t MostWaiting = 512;
    static constexpr std::size_t MostInBatch = 32;

    template <typename Finish>
    explicit LookAhead(Finish&& finish)
        : m_finish(std::forward<Finish>(finish)), m_window(window()), m_batchSize(std::min(MostInBatch, m_window / 2))
    {
        // The walk's own thread looks into files too: one helper fewer than
        // the cores, and none on one core.
        const unsigned cores = std::thread::hardware_concurrency();
        for (unsigned i = 1; i < cores; ++i)
            m_helpers.emplace_back([this] { help(); });
    }

    ~LookAhead()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_work.notify_all();
        for (std::thread& helper : m_helpers)
            helper.join();
    }

    LookAhead(const LookAhead&) = delete;
    LookAhead& operator=(const LookAhead&) = delete;

    void push(Step&& step)
    {
        m_batch.push_back(std::move(step));
        if (m_batch.size() == m_batchSize)
            handOver(m_window - m_batchSize);
    }

    // Finishes every step pushed.
    void drain() { handOver(0); }

private:
    // Each step waiting may hold a projector open: the steps waiting keep
    // well within the open files the process may have.
    static std::size_t window()
    {
        std::size_t most = MostWaiting;
#ifndef _WIN32
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
            most = std::min<std::size_t>(most, static_cast<std::size_t>(files.rlim_cur / 4));
#endif
        return std::max<std::size_t>(most, 2);
    }

    // Puts the batch in line, then finishes the steps at the front that are
    // ready, until at most keep wait.
    void handOver(std::size_t keep)
    {
        std::unique_lock lock(m_mutex);
        for (auto& step : m_batch)
            m_steps.push_back(std::move(step));
        m_batch.clear();
        if (!m_helpers.empty())
            m_work.notify_all();
        for (;;) {
            while (!m_steps.empty() && m_steps.front().looked) {
                // The copy and the report, outside the lock; helpers take
                // only steps behind this one, and a deque's steps stay where
                // they are while others come and go at its ends.
                lock.unlock();
                m_finish(m_steps.front());
                lock.lock();
                m_steps.pop_front();
                ++m_popped;
            }
            if (m_steps.size() <= keep)
                return;
            // Too many wait: look into some here rather than sit idle, or
            // wait for the helper that has the front one.
            if (!lookIntoSome(lock))
                m_done.wait(lock, [this] { return m_steps.front().looked; });
        }
    }

    // Takes up to a batch of the steps nobody has taken yet and looks into
    // them, the lock let go meanwhile; false when there were none.
    bool lookIntoSome(std::unique_lock<std::mutex>& lock)
    {
        std::vector<Step*> taken;
        while (taken.size() < m_batchSize && m_taken < m_popped + m_steps.size()) {
            Step* step = &m_steps[m_taken - m_popped];
            ++m_taken;
            if (!step->looked)
                taken.push_back(step);
        }
        if (taken.empty())
            return m_taken < m_popped + m_steps.size();
        lock.unlock();
        // The findings are written outside the lock and read by the walk
        // only once it has seen, under the lock, that they are there.
        for (Step* step : taken)
            lookInto(*step);
        lock.lock();
        for (Step* step : taken)
            step->looked = true;
        return true;
    }

    void help()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [this] { return m_stopping || m_taken < m_popped + m_steps.size(); });
            if (m_stopping)
                return;
            lookIntoSome(lock);
            m_done.notify_one();
        }
    }

    std::function<void(Step&)> m_finish;
    const std::size_t m_window;    // steps waiting at most
    const std::size_t m_batchSize; // steps handed over, or taken to be looked into, at once
    std::vector<Step> m_batch; // pushed, not yet in line
    std::mutex m_mutex;
    std::condition_variable m_work, m_done;
    std::deque<Step> m_steps;
    std::size_t m_popped = 0; // steps finished and gone from the front
    std::size_t m_taken = 0;  // steps taken to be looked into or passed over, counted from the first
    bool m_stopping = false;
    std::vector<std::thread> m_helpers;
};

class TreeRun {
public:
    TreeRun(const std::optional<std::string>& outFolder, TreeReport& report, bool scan)
        : m_out(outFolder), m_report(report), m_scan(scan), m_lookAhead([this](Step& step) { finish(step); })
    {
        if (m_out) {
            try {
                m_outRoot.emplace(*m_out);
            } catch (const FileError&) {
                // Not there: then it lies in no tree walked, and each target
                // meant for it fails on its own.
            }
        }
    }

    void root(const std::string& path)
    {
        std::error_code ec;
        const bool isFolder = fs::is_directory(PathFromUtf8(path), ec);
        if (!isFolder || IsMacBundleFolder(path)) {
            Step step;
            step.bundle = isFolder;
            step.scan = m_scan && !isFolder;
            step.source = path;
            step.target = TargetFor<NativePaths>(path, MovieExtension, m_out);
            step.name = step.target.substr(NativePaths::NameStart(step.target));
            m_lookAhead.push(std::move(step));
            return;
        }
        std::shared_ptr<WalkedFolder> folder;
        try {
            folder = std::make_shared<WalkedFolder>(WalkedFolder{Folder(path), {}});
        } catch (const FileError& error) {
            failedFolder(path, error);
            return;
        }
        walk(std::move(folder));
    }

    // Every step handed to the look-ahead is finished.
    void end() { m_lookAhead.drain(); }

private:
    void walk(std::shared_ptr<const WalkedFolder> folder)
    {
        std::vector<FolderEntry> entries;
        try {
            entries = folder->folder.entries();
        } catch (const FileError& error) {
            failedFolder(folder->folder.path(), error);
            return;
        }
        for (const FolderEntry& entry : entries) {
            // A Mac bundle is one projector, not a folder to walk into.
            if (!entry.folder || IsMacBundleName(entry.name)) {
                Step step;
                step.in = folder;
                step.name = entry.name;
                step.bundle = entry.folder;
                step.scan = m_scan && !entry.folder;
                m_lookAhead.push(std::move(step));
                continue;
            }
            const std::string path = NativePaths::Join(folder->folder.path(), entry.name);
            std::shared_ptr<WalkedFolder> sub;
            try {
                sub = std::make_shared<WalkedFolder>(WalkedFolder{Folder(folder->folder, entry.name, path), folder->below});
            } catch (const FileError& error) {
                failedFolder(path, error);
                continue;
            }
            // Targets already written there are no sources of this run.
            if (m_outRoot && sub->folder.identity() == m_outRoot->identity())
                continue;
            sub->below.push_back(entry.name);
            walk(std::move(sub));
        }
    }

    void failedFolder(const std::string& path, const FileError& error)
    {
        Step step;
        step.source = path;
        step.error = error;
        step.folderFailed = true;
        step.looked = true;
        m_lookAhead.push(std::move(step));
    }

    // A walked file's target: beside it, or at its place below the output
    // folder.
    std::string targetOf(const WalkedFolder& folder, const std::string& name,
                         const std::string& extension = std::string(MovieExtension)) const
    {
        const std::string targetName = TargetFor<NativePaths>(name, extension);
        if (!m_out)
            return NativePaths::Join(folder.folder.path(), targetName);
        std::string target = *m_out;
        for (const std::string& part : folder.below)
            target = NativePaths::Join(target, part);
        return NativePaths::Join(target, targetName);
    }

    // A step that has been looked into, in the walk's order: the movie
    // written and every outcome reported.
    void finish(Step& step)
    {
        if (step.fault)
            std::rethrow_exception(step.fault);
        if (step.folderFailed) {
            m_report.failed(step.source, {}, *step.error);
            return;
        }
        if (!step.error && !step.input && !step.mac) {
            if (!step.source.empty()) {
                m_report.notAProjector(step.source);
                return;
            }
            m_path = step.in->folder.path(); // its room kept from file to file
            m_path = NativePaths::Join(m_path, step.name);
            m_report.notAProjector(m_path);
            return;
        }
        if (step.target.empty())
            step.target = targetOf(*step.in, step.name);
        if (step.error) {
            m_report.failed(step.source, step.target, *step.error);
            return;
        }
        if (step.scan) {
            finishScan(step);
            return;
        }
        try {
            const std::string targetName = step.target.substr(NativePaths::NameStart(step.target));
            const TargetRules rules{TargetLinks::Refuse, &m_ledger, step.source};
            const Folder* into = targetFolder(step);
            if (step.mac && into)
                step.mac->writeMovie(*into, targetName, step.target, rules);
            else if (step.mac)
                step.mac->writeMovie(step.target, rules);
            else if (into)
                WriteMovie(*step.input, step.recognition, *into, targetName, step.target, rules);
            else
                WriteMovie(*step.input, step.recognition, step.target, rules);
        } catch (const FileError& error) {
            m_report.failed(step.source, step.target, error);
            return;
        }
        m_report.extracted(step.source, step.target);
    }

    // The movies a scan found, each written as soon as its turn comes; the
    // scan goes on where the look stopped it.
    void finishScan(Step& step)
    {
        std::size_t written = 0;
        const auto write = [&](const FoundMovie& movie) {
            const std::string extension = MovieExtensionFor(++written);
            const std::string target =
                step.in ? targetOf(*step.in, step.name, extension) : TargetFor<NativePaths>(step.source, extension, m_out);
            try {
                const std::string targetName = target.substr(NativePaths::NameStart(target));
                const TargetRules rules{TargetLinks::Refuse, &m_ledger, step.source};
                if (const Folder* into = targetFolder(step))
                    WriteRegion(*step.input, movie.offset, movie.facts.extent, *into, targetName, target, rules);
                else
                    WriteRegion(*step.input, movie.offset, movie.facts.extent, target, rules);
            } catch (const FileError& error) {
                m_report.failed(step.source, target, error);
                return;
            }
            m_report.extracted(step.source, target);
        };
        for (const FoundMovie& movie : step.found)
            write(movie);
        if (step.scanOnFrom != 0) {
            try {
                ForEachEmbeddedMovie(*step.input, step.scanOnFrom, write);
            } catch (const FileError& error) {
                m_report.failed(step.source, step.target, error);
            }
        }
    }

    // The folder a step's target is made in, relative to it; nullptr for a
    // file given as a root without an output folder.
    const Folder* targetFolder(const Step& step)
    {
        if (m_out)
            return &mirrorOf(step.in ? step.in->below : NoFolders);
        return step.in ? &step.in->folder : nullptr;
    }

    const Folder& outRoot()
    {
        if (!m_outRoot)
            m_outRoot.emplace(*m_out);
        return *m_outRoot;
    }

    // The folder under the output folder that mirrors below: each folder on
    // the way one this run made or a real one, never a link. The chain last
    // used is kept, so that the files of one folder make and open it once.
    const Folder& mirrorOf(const std::vector<std::string>& below)
    {
        std::size_t same = 0;
        while (same < m_mirror.size() && same < below.size() && m_mirror[same].first == below[same])
            ++same;
        m_mirror.erase(m_mirror.begin() + static_cast<std::ptrdiff_t>(same), m_mirror.end());
        for (std::size_t i = same; i < below.size(); ++i) {
            const Folder& parent = m_mirror.empty() ? outRoot() : m_mirror.back().second;
            m_mirror.emplace_back(below[i],
                                  Folder::Make(parent, below[i], NativePaths::Join(parent.path(), below[i])));
        }
        return m_mirror.empty() ? outRoot() : m_mirror.back().second;
    }

    static inline const std::vector<std::string> NoFolders;
    std::string m_path; // the path of a file that is no projector, as it is reported

    const std::optional<std::string>& m_out;
    TreeReport& m_report;
    const bool m_scan;
    std::optional<Folder> m_outRoot;
    std::vector<std::pair<std::string, Folder>> m_mirror;
    TargetLedger m_ledger;
    LookAhead m_lookAhead; // last: its helpers stop before the rest goes
};

} // namespace

void RunTreeExtraction(const std::vector<std::string>& roots, const std::optional<std::string>& outFolder,
                       TreeReport& report, bool scan)
{
    TreeRun run(outFolder, report, scan);
    for (const auto& root : roots)
        run.root(root);
    run.end();
}

} // namespace quendrel
