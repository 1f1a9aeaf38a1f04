#include "jobs/TreeExtraction.h"

#include "jobs/EmbeddedMovies.h"
#include "files/InputFile.h"
#include "files/OutputFile.h"
#include "files/Folder.h"
#include "projector/MacBundle.h"
#include "jobs/PathRules.h"
#include "projector/ProjectorLayout.h"
#include "files/TargetLedger.h"
#include "files/TemporaryName.h"
#include "files/Utf8Path.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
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

// An error that says only that the process holds too much at the moment
// (open files), not what the file is: no outcome of a step.
bool IsResourceError(const FileError& error)
{
    const std::error_code reason = error.reason();
    return reason == std::errc::too_many_files_open || reason == std::errc::too_many_files_open_in_system;
}

// Names as a folder that ignores case may take them: a.swf written where the
// listing said A.SWF is the same entry there. Elsewhere it costs at most a
// second look.
std::string FoldedName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// What the run has written so far, in order: each write into a folder, by the
// folder's identity and the name. A look or a listing notes the count before
// it begins; whatever the run wrote there after that count, the look may not
// have seen. Written and read on the walk's thread; the count alone is read
// by the helpers too.
class WriteJournal {
public:
    std::uint64_t now() const noexcept { return m_count.load(std::memory_order_acquire); }

    // A write into folder under name is over (done or failed): the count goes
    // up once the name has what it will keep.
    void wrote(const FileIdentity& folder, std::string_view name)
    {
        const std::uint64_t at = m_count.load(std::memory_order_relaxed) + 1;
        m_names[{folder, FoldedName(name)}] = at;
        m_folders[folder] = at;
        if (m_lastAsked == folder)
            m_lastWrite = at;
        m_count.store(at, std::memory_order_release);
    }

    // A write into a folder that could not be told: every look before it is
    // in doubt.
    void wroteSomewhere()
    {
        const std::uint64_t at = m_count.load(std::memory_order_relaxed) + 1;
        m_anywhere = at;
        m_count.store(at, std::memory_order_release);
    }

    bool anySince(std::uint64_t at) const noexcept { return now() > at; }

    bool nameSince(const FileIdentity& folder, std::string_view name, std::uint64_t at) const
    {
        if (!folderSince(folder, at))
            return false;
        if (m_anywhere > at)
            return true;
        const auto found = m_names.find({folder, FoldedName(name)});
        return found != m_names.end() && found->second > at;
    }

    bool folderSince(const FileIdentity& folder, std::uint64_t at) const
    {
        if (!anySince(at))
            return false;
        if (m_anywhere > at)
            return true;
        // The steps of one folder come one after the other.
        if (!(m_lastAsked == folder)) {
            const auto found = m_folders.find(folder);
            m_lastAsked = folder;
            m_lastWrite = found == m_folders.end() ? 0 : found->second;
        }
        return m_lastWrite > at;
    }

private:
    std::atomic<std::uint64_t> m_count{0};
    std::uint64_t m_anywhere = 0;
    std::map<std::pair<FileIdentity, std::string>, std::uint64_t> m_names;
    std::map<FileIdentity, std::uint64_t> m_folders;
    mutable FileIdentity m_lastAsked{~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0}};
    mutable std::uint64_t m_lastWrite = 0;
};

// A folder of the walk as it was listed, shared by the steps in it and by
// the folders below it, which keep it open: a step waiting for its turn holds
// the folders on its way, as a walk on one thread would at that step.
struct WalkedFolder {
    explicit WalkedFolder(Folder&& opened) : folder(std::move(opened)) {}

    Folder folder;
    std::shared_ptr<const WalkedFolder> parent; // none for a root
    std::size_t place = 0;                      // its entry in the parent's list, or its root's index
    std::vector<FolderEntry> entries;
    std::vector<std::size_t> subfolders; // the entries that are folders
    std::uint64_t listedAt = 0;          // the journal's count before the listing
};

// What opening and listing a folder gave.
struct Listing {
    std::shared_ptr<const WalkedFolder> folder;
    bool isOutput = false; // the output folder: not walked
    std::optional<FileError> error;
    std::exception_ptr fault;
};

Listing OpenAndList(const std::shared_ptr<const WalkedFolder>& parent, std::size_t place, const std::string& path,
                    const std::optional<FileIdentity>& output, const WriteJournal& journal)
{
    Listing listing;
    try {
        const std::uint64_t at = journal.now();
        Folder folder = parent ? Folder(parent->folder, parent->entries[place].name, path) : Folder(path);
        // Targets already written there are no sources of this run.
        if (parent && output && folder.identity() == *output) {
            listing.isOutput = true;
            return listing;
        }
        auto walked = std::make_shared<WalkedFolder>(std::move(folder));
        walked->parent = parent;
        walked->place = place;
        walked->listedAt = at;
        walked->entries = walked->folder.entries();
        // The run's own temporaries come and go as it writes: no sources.
        // Only regular files and folders are walked: links are never
        // followed, and devices and the like are no files.
        std::erase_if(walked->entries, [](const FolderEntry& entry) {
            return (entry.kind != EntryKind::File && entry.kind != EntryKind::Folder) || IsTemporaryName(entry.name)
                   || IsBundleTemporaryName(entry.name);
        });
        for (std::size_t i = 0; i < walked->entries.size(); ++i)
            if (walked->entries[i].kind == EntryKind::Folder)
                walked->subfolders.push_back(i);
        listing.folder = std::move(walked);
    } catch (const FileError& error) {
        listing.error = error;
    } catch (...) {
        listing.fault = std::current_exception();
    }
    return listing;
}

enum class StepKind {
    File,   // a file to look into
    Bundle, // a folder NAME.app that reads as a Mac projector
    Folder, // a folder entered, or one that could not be opened or listed
};

// One step of the walk, in the walk's order.
struct Step {
    StepKind kind = StepKind::File;
    std::shared_ptr<const WalkedFolder> in; // the folder it lies in; none for a root
    std::size_t place = 0;                  // its entry in that folder's list, or its root's index
    std::string name;                       // in that folder
    std::string source;                     // a walked file's made by the look, where a text needs it
    std::string target;                     // a walked file's named only where it is needed
    bool scan = false;                      // the file is scanned for movies by their signatures
    std::uint64_t lookedAt = 0;             // the journal's count before the look
    std::atomic<bool> looked{false};        // no more to do but take its turn
    bool holds = false;                     // counted among the steps that hold a file or folder open
    bool again = false;                     // let go of ahead of its turn: looked into at its turn

    // What the look found.
    std::optional<InputFile> input;
    Recognition recognition;
    std::optional<MacProjector> mac;
    std::vector<FoundMovie> found; // a scan's first movies, written in order
    std::uint64_t scanOnFrom = 0;  // where the scan goes on once they are written; 0: it is done
    std::optional<FileError> error;
    std::exception_ptr fault; // anything but a file error, for the walk to rethrow

    // A folder's: the folder as listed, and for a NAME.app one the count at
    // which it read as no Mac projector.
    std::shared_ptr<const WalkedFolder> entered;
    std::optional<std::uint64_t> noBundleAt;

    bool isRoot() const noexcept { return !in; }
    bool resourceError() const noexcept { return error && IsResourceError(*error); }
    void clearFindings()
    {
        input.reset();
        recognition = {};
        mac.reset();
        found.clear();
        scanOnFrom = 0;
        error.reset();
        fault = nullptr;
    }
};

// A scan keeps so many movies of a file at most before they are written;
// the rest are found as the copies go on, so that memory stays bounded
// whatever a file holds.
constexpr std::size_t MostFoundAhead = 64;

struct ScanPaused {
    std::uint64_t at;
};

// The walk reads as the command line does.
const ConversionRules Reading = CommandLineRules(nullptr);

// Opens a file step's file and tells its layout; only a projector stays open,
// for the copy, which then reads the very file that was looked into. A walked
// file's path is kept only where a text will name it: most files are no
// projectors.
void LookInto(Step& step, const WriteJournal& journal)
{
    thread_local std::string path;
    // A root's count is taken when the walk tells what it is, before.
    if (step.in)
        step.lookedAt = journal.now();
    try {
        if (step.in) {
            path = step.in->folder.path();
            path = NativePaths::Join(path, step.name);
        } else {
            path = step.source;
        }
        if (step.scan) {
            InputFile input = step.in ? InputFile(step.in->folder, step.name, path, Reading.sharing)
                                      : InputFile(path, Reading.sharing);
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
            ProjectorLook look = LookIntoProjector(step.in->folder, step.name, path, Reading);
            step.recognition = look.recognition;
            step.input = std::move(look.projector);
        } else {
            InputFile input(path, Reading.sharing);
            step.recognition = RecogniseProjector(input, Reading.layouts);
            if (step.recognition.layout != ProjectorLayout::None)
                step.input.emplace(std::move(input));
        }
        // A root's path is its source already, and is read meanwhile by the
        // walk's thread.
        if (step.input && step.in)
            step.source = path;
    } catch (const FileError& error) {
        if (step.in)
            step.source = path;
        step.error = error;
    } catch (...) {
        step.fault = std::current_exception();
    }
}

// Looks into the walk's files on other threads, ahead of the walk, and lists
// the folders it is about to enter, while the walk takes each step at its
// turn, in its own order. How many looks are under way at once follows the
// storage: as many as the cores while looks are quick, more while they wait
// on the device (a share, a USB disk), up to what the open files allowed
// bear. At most a window of steps wait, so that memory and open files stay
// bounded whatever the tree holds.
class LookAhead {
public:
    static constexpr std::size_t MostHelpers = 64;
    static constexpr std::size_t MostInBatch = 16;
    // A look that takes longer than this waited on the storage.
    static constexpr std::chrono::microseconds SlowLook{150};

    LookAhead(const TreeRules& rules, const WriteJournal& journal)
        : m_journal(journal), m_window(rules.lookAhead == 0 ? 1 : std::max<std::size_t>(2, rules.lookAhead)),
          m_held(held(m_window)), m_cores(std::max(1u, std::thread::hardware_concurrency()))
    {
        if (rules.lookAhead == 0)
            return;
        // The walk's own thread looks into files too while looks are quick.
        m_quick = m_cores - 1;
        m_most = std::min<std::size_t>(MostHelpers, std::max<std::size_t>(1, m_held / 2));
        // A scan holds a buffer for each file: no more at once than cores.
        if (rules.scan)
            m_most = std::min<std::size_t>(m_most, m_cores);
        if (rules.helpers != 0) {
            m_quick = m_most = std::min<std::size_t>(rules.helpers, m_most);
            m_fixed = true;
        }
        m_target = std::min(m_quick, m_most);
        std::lock_guard lock(m_mutex);
        grow();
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

    // Room for another step: fewer wait than the window, and fewer of them
    // hold a file or folder open, or may, than the open files bear.
    bool hasRoom() const noexcept
    {
        return m_steps.size() < m_window && m_holding.load(std::memory_order_relaxed) < m_held;
    }
    bool empty() const noexcept { return m_steps.empty(); }

    void push(std::unique_ptr<Step> step)
    {
        m_holding.fetch_add(1, std::memory_order_relaxed);
        step->holds = true;
        if (step->kind == StepKind::File)
            m_unsent.push_back(step.get());
        else
            step->looked.store(true, std::memory_order_relaxed);
        m_steps.push_back(std::move(step));
        if (m_unsent.size() >= MostInBatch)
            send();
    }

    // The front step, looked into; the walk's thread looks into steps itself
    // meanwhile while that is quicker than waiting.
    std::unique_ptr<Step> takeFront()
    {
        Step* front = m_steps.front().get();
        if (!front->looked.load(std::memory_order_acquire)) {
            send();
            std::unique_lock lock(m_mutex);
            while (!front->looked.load(std::memory_order_acquire)) {
                if (m_target <= m_quick || m_helpers.empty()) {
                    std::vector<Step*> taken = take(lock);
                    if (!taken.empty()) {
                        lock.unlock();
                        const std::size_t timed = lookIntoAll(taken);
                        lock.lock();
                        measure(timed);
                        continue;
                    }
                }
                m_walkWaits = true;
                m_done.wait(lock);
                m_walkWaits = false;
            }
        }
        std::unique_ptr<Step> step = std::move(m_steps.front());
        m_steps.pop_front();
        if (step->holds)
            m_holding.fetch_sub(1, std::memory_order_relaxed);
        return step;
    }

    // Drops every step waiting and every folder listed ahead, once no helper
    // holds one: they close what they held open.
    void dropAll()
    {
        m_unsent.clear();
        {
            std::unique_lock lock(m_mutex);
            m_pending.clear();
            m_listingsWaiting.clear();
            m_walkWaits = true;
            m_done.wait(lock, [this] { return m_busy == 0; });
            m_walkWaits = false;
        }
        m_steps.clear();
        m_listings.clear();
        m_holding = 0;
    }

    // Lets go of every file that the steps waiting and matching hold open,
    // once no helper is looking into one of them: Windows replaces no file
    // that is open, and a walk on one thread would not yet have opened it.
    // They are looked into again at their turn. Whether any held one.
    template <class Matches>
    bool letGo(const Matches& matches)
    {
        std::size_t freed = 0;
        const auto unlooked = [&](Step* step) {
            if (!matches(*step))
                return false;
            step->again = true;
            if (step->holds) {
                step->holds = false;
                ++freed;
            }
            step->looked.store(true, std::memory_order_release);
            return true;
        };
        std::erase_if(m_unsent, unlooked);
        std::vector<Step*> underWay;
        {
            std::unique_lock lock(m_mutex);
            std::erase_if(m_pending, unlooked);
            for (const std::unique_ptr<Step>& step : m_steps)
                if (!step->looked.load(std::memory_order_acquire) && matches(*step))
                    underWay.push_back(step.get());
            m_walkWaits = true;
            m_done.wait(lock, [&] {
                return std::all_of(underWay.begin(), underWay.end(),
                                   [](const Step* step) { return step->looked.load(std::memory_order_acquire); });
            });
            m_walkWaits = false;
        }
        bool held = false;
        for (const std::unique_ptr<Step>& step : m_steps) {
            if (step->again || !matches(*step) || (!step->input && !step->mac))
                continue;
            step->clearFindings();
            step->again = true;
            held = true;
            if (step->holds) {
                step->holds = false;
                ++freed;
            }
        }
        m_holding.fetch_sub(freed, std::memory_order_relaxed);
        return held;
    }

    // How many folders may be listed ahead at once.
    std::size_t listingsAhead() const noexcept
    {
        return m_most == 0 ? 0 : std::max<std::size_t>(2, m_target.load(std::memory_order_relaxed));
    }
    std::size_t listingsHeld() const noexcept { return m_listings.size(); }
    bool listingAsked(const WalkedFolder* parent, std::size_t place) const
    {
        return m_listings.contains({parent, place});
    }
    // The listing done ahead of entry place of parent, if it is done.
    const Listing* listedAhead(const WalkedFolder* parent, std::size_t place) const
    {
        const auto found = m_listings.find({parent, place});
        if (found == m_listings.end() || !found->second->done.load(std::memory_order_acquire))
            return nullptr;
        return &found->second->listing;
    }

    // Lists entry place of parent ahead, on a helper.
    void listAhead(const std::shared_ptr<const WalkedFolder>& parent, std::size_t place,
                   const std::optional<FileIdentity>& output)
    {
        auto ahead = std::make_unique<Ahead>();
        ahead->parent = parent;
        ahead->place = place;
        ahead->output = output;
        Ahead* raw = ahead.get();
        m_listings.emplace(std::pair{parent.get(), place}, std::move(ahead));
        {
            const std::lock_guard lock(m_mutex);
            m_listingsWaiting.push_back(raw);
        }
        m_work.notify_one();
    }

    // The listing of entry place of parent: the one made ahead, waited for if
    // a helper is at it, or made now.
    Listing listing(const std::shared_ptr<const WalkedFolder>& parent, std::size_t place,
                    const std::optional<FileIdentity>& output)
    {
        const std::string path = NativePaths::Join(parent->folder.path(), parent->entries[place].name);
        const auto found = m_listings.find({parent.get(), place});
        if (found == m_listings.end())
            return OpenAndList(parent, place, path, output, m_journal);
        std::unique_ptr<Ahead> ahead = std::move(found->second);
        m_listings.erase(found);
        {
            std::unique_lock lock(m_mutex);
            const auto waiting = std::find(m_listingsWaiting.begin(), m_listingsWaiting.end(), ahead.get());
            if (waiting != m_listingsWaiting.end()) {
                m_listingsWaiting.erase(waiting);
                lock.unlock();
                return OpenAndList(parent, place, path, output, m_journal);
            }
            m_walkWaits = true;
            m_done.wait(lock, [&] { return ahead->done.load(std::memory_order_acquire); });
            m_walkWaits = false;
        }
        return std::move(ahead->listing);
    }

private:
    struct Ahead {
        std::shared_ptr<const WalkedFolder> parent;
        std::size_t place = 0;
        std::optional<FileIdentity> output;
        Listing listing;
        std::atomic<bool> done{false};
    };

    // A step waiting may hold a projector or a folder open, and one not yet
    // looked into may come to: so many such steps wait at most, well within
    // the open files the process may have. Files that are no projectors, most
    // of them, hold nothing once looked into.
    static std::size_t held(std::size_t window)
    {
        std::size_t most = window;
#ifndef _WIN32
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
            most = std::min<std::size_t>(most, static_cast<std::size_t>(files.rlim_cur / 4));
#endif
        return std::max<std::size_t>(most, 2);
    }

    // Hands the steps pushed since the last time to the helpers.
    void send()
    {
        if (m_unsent.empty())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_pending.insert(m_pending.end(), m_unsent.begin(), m_unsent.end());
        }
        m_unsent.clear();
        m_work.notify_all();
    }

    // Steps to look into: a batch while looks are quick, one at a time while
    // they wait on the storage, so that every helper has its own.
    std::vector<Step*> take(std::unique_lock<std::mutex>&)
    {
        const std::size_t batch = m_target <= m_quick ? MostInBatch : 1;
        std::vector<Step*> taken;
        while (taken.size() < batch && !m_pending.empty()) {
            taken.push_back(m_pending.front());
            m_pending.pop_front();
        }
        return taken;
    }

    // Looks into the steps taken, each timed: a look that waits on the
    // storage is what makes more go at once.
    std::size_t lookIntoAll(const std::vector<Step*>& taken)
    {
        std::size_t slow = 0, released = 0;
        for (Step* step : taken) {
            const auto start = std::chrono::steady_clock::now();
            LookInto(*step, m_journal);
            if (std::chrono::steady_clock::now() - start > SlowLook)
                ++slow;
            if (!step->input && !step->mac) {
                step->holds = false;
                ++released;
            }
            step->looked.store(true, std::memory_order_release);
        }
        if (slow != 0)
            m_slow.fetch_add(slow, std::memory_order_relaxed);
        if (released != 0)
            m_holding.fetch_sub(released, std::memory_order_relaxed);
        return taken.size();
    }

    // Over each stretch of looks: while most of them waited on the storage,
    // twice as many go at once; while few did, half as many, down to the
    // cores' count.
    void measure(std::size_t looks)
    {
        if (m_fixed)
            return;
        m_looks += looks;
        if (m_looks < std::max<std::size_t>(8, m_target.load()))
            return;
        const std::size_t slow = m_slow.exchange(0, std::memory_order_relaxed);
        const std::size_t target = m_target;
        if (slow * 2 > m_looks)
            m_target = std::min(m_most, std::max<std::size_t>(1, target * 2));
        else if (slow * 4 < m_looks)
            m_target = std::max(std::min(m_quick, m_most), target / 2);
        m_looks = 0;
        grow();
    }

    void grow()
    {
        if (m_stopping)
            return;
        while (m_helpers.size() < m_target) {
            try {
                m_helpers.emplace_back([this] { help(); });
            } catch (const std::system_error&) {
                // The system starts no more (the user's limit of processes):
                // the helpers there are look on, and with none the walk's own
                // thread looks into every file.
                m_target = m_helpers.size();
                break;
            }
        }
        m_work.notify_all();
    }

    bool hasWork() const { return !m_pending.empty() || !m_listingsWaiting.empty(); }

    void help()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [this] { return m_stopping || (m_busy < m_target && hasWork()); });
            if (m_stopping)
                return;
            ++m_busy;
            // A folder to list goes first while few are listed: the walk may
            // be about to enter it.
            if (!m_listingsWaiting.empty() && (m_pending.empty() || m_listing * 4 < std::max<std::size_t>(4, m_target.load()))) {
                Ahead* ahead = m_listingsWaiting.front();
                m_listingsWaiting.pop_front();
                ++m_listing;
                lock.unlock();
                const std::string path =
                    NativePaths::Join(ahead->parent->folder.path(), ahead->parent->entries[ahead->place].name);
                ahead->listing = OpenAndList(ahead->parent, ahead->place, path, ahead->output, m_journal);
                ahead->done.store(true, std::memory_order_release);
                lock.lock();
                --m_listing;
            } else {
                std::vector<Step*> taken = take(lock);
                lock.unlock();
                const std::size_t timed = lookIntoAll(taken);
                lock.lock();
                measure(timed);
            }
            --m_busy;
            if (m_walkWaits)
                m_done.notify_one();
        }
    }

    const WriteJournal& m_journal;
    const std::size_t m_window; // steps waiting at most
    const std::size_t m_held;   // of which holding, or about to hold, a file or folder open
    std::atomic<std::size_t> m_holding{0};
    const unsigned m_cores;
    bool m_fixed = false;
    std::size_t m_quick = 0;  // helpers while looks are quick
    std::size_t m_most = 0;   // helpers at most
    std::atomic<std::size_t> m_target{0}; // helpers looking at once now

    // The walk's thread's own.
    std::deque<std::unique_ptr<Step>> m_steps; // waiting, in the walk's order
    std::vector<Step*> m_unsent;
    std::map<std::pair<const WalkedFolder*, std::size_t>, std::unique_ptr<Ahead>> m_listings;

    std::mutex m_mutex;
    std::condition_variable m_work, m_done;
    std::deque<Step*> m_pending;         // steps no one has taken, in the walk's order
    std::deque<Ahead*> m_listingsWaiting; // folders to list that no one has taken
    std::size_t m_busy = 0;              // helpers at work
    std::size_t m_listing = 0;           // helpers listing
    std::size_t m_looks = 0;             // looks in this stretch
    std::atomic<std::size_t> m_slow{0};  // of which waited on the storage
    bool m_walkWaits = false;
    bool m_stopping = false;
    std::vector<std::thread> m_helpers;
};

class TreeRun {
public:
    TreeRun(const std::vector<std::string>& roots, const std::optional<std::string>& outFolder, TreeReport& report,
            const TreeRules& rules)
        : m_roots(roots), m_out(outFolder), m_report(report), m_scan(rules.scan), m_lookAhead(rules, m_journal)
    {
        if (m_out) {
            try {
                m_outRoot.emplace(*m_out);
                m_outIdentity = m_outRoot->identity();
            } catch (const FileError&) {
                // Not there: then it lies in no tree walked, and each target
                // meant for it fails on its own.
            }
        }
    }

    void run()
    {
        for (;;) {
            while (!m_ended && m_lookAhead.hasRoom()) {
                std::unique_ptr<Step> step = next();
                if (!step) {
                    m_ended = true;
                    break;
                }
                m_lookAhead.push(std::move(step));
            }
            if (m_lookAhead.empty())
                return;
            m_inTurn = true;
            takeTurn(m_lookAhead.takeFront());
            m_inTurn = false;
            if (m_listAheadDue)
                listAhead();
        }
    }

private:
    // ------------------------------------------------------------ the order

    // Where the walk is: the folders it is in, each with the entry it takes
    // next, and the next root.
    struct Cursor {
        std::shared_ptr<const WalkedFolder> folder;
        std::size_t next = 0;
    };

    // The next step of the walk, or none at its end.
    std::unique_ptr<Step> next()
    {
        for (;;) {
            if (m_stack.empty()) {
                if (m_nextRoot == m_roots.size())
                    return nullptr;
                return root(m_nextRoot++);
            }
            Cursor& top = m_stack.back();
            if (top.next == top.folder->entries.size()) {
                m_stack.pop_back();
                continue;
            }
            const std::size_t place = top.next++;
            const std::shared_ptr<const WalkedFolder> folder = top.folder;
            if (folder->entries[place].kind != EntryKind::Folder) {
                auto step = std::make_unique<Step>();
                step->in = folder;
                step->place = place;
                step->name = folder->entries[place].name;
                step->scan = m_scan;
                return step;
            }
            if (std::unique_ptr<Step> step = subfolder(folder, place))
                return step;
        }
    }

    std::unique_ptr<Step> root(std::size_t place)
    {
        const std::string& path = m_roots[place];
        auto step = std::make_unique<Step>();
        step->place = place;
        step->source = path;
        step->lookedAt = m_journal.now();
        std::error_code ec;
        if (!fs::is_directory(PathFromUtf8(path), ec)) {
            step->scan = m_scan;
            step->target = TargetFor<NativePaths>(path, MovieExtension, m_out);
            step->name = step->target.substr(NativePaths::NameStart(step->target));
            return step;
        }
        if (!m_scan && IsMacBundleFolder(path)) {
            step->kind = StepKind::Bundle;
            step->target = TargetFor<NativePaths>(path, MovieExtension, m_out);
            if (lookIntoBundle(*step, [&] { return MacProjector::open(path); }))
                return step;
        }
        step->kind = StepKind::Folder;
        return enter(std::move(step), OpenAndList(nullptr, place, path, m_outIdentity, m_journal));
    }

    std::unique_ptr<Step> subfolder(const std::shared_ptr<const WalkedFolder>& folder, std::size_t place)
    {
        auto step = std::make_unique<Step>();
        step->in = folder;
        step->place = place;
        step->name = folder->entries[place].name;
        // A Mac bundle is one projector, not a folder to walk into; a scan
        // reads every file, a bundle's too.
        if (!m_scan && IsMacBundleName(step->name)) {
            step->kind = StepKind::Bundle;
            step->lookedAt = m_journal.now();
            step->source = NativePaths::Join(folder->folder.path(), step->name);
            if (lookIntoBundle(*step, [&] { return MacProjector::open(folder->folder, step->name, step->source); }))
                return step;
        }
        step->kind = StepKind::Folder;
        Listing listing = m_lookAhead.listing(folder, place, m_outIdentity);
        if (listing.isOutput)
            return nullptr;
        step->source = NativePaths::Join(folder->folder.path(), step->name);
        return enter(std::move(step), std::move(listing));
    }

    // Looks into a folder NAME.app; false when it reads as no Mac projector,
    // to be walked as any folder.
    template <typename Open>
    bool lookIntoBundle(Step& step, Open&& open)
    {
        try {
            step.mac = open();
            if (!step.mac) {
                step.noBundleAt = step.lookedAt;
                return false;
            }
        } catch (const FileError& error) {
            step.error = error;
        } catch (...) {
            step.fault = std::current_exception();
        }
        return true;
    }

    std::unique_ptr<Step> enter(std::unique_ptr<Step> step, Listing listing)
    {
        step->error = std::move(listing.error);
        step->fault = listing.fault;
        step->entered = std::move(listing.folder);
        if (step->entered) {
            m_stack.push_back({step->entered, 0});
            listAhead();
        }
        return step;
    }

    // Lists ahead, on the helpers, the folders the walk will enter next, as
    // far as they are known.
    void listAhead()
    {
        // Not while a step takes its turn: what it may take again then must
        // meet only what a walk on one thread holds.
        m_listAheadDue = m_inTurn;
        if (m_inTurn)
            return;
        const std::size_t most = m_lookAhead.listingsAhead();
        if (m_lookAhead.listingsHeld() >= most)
            return;
        std::size_t asked = 0;
        const std::function<bool(const std::shared_ptr<const WalkedFolder>&, std::size_t)> from =
            [&](const std::shared_ptr<const WalkedFolder>& folder, std::size_t first) {
                const auto begin = std::lower_bound(folder->subfolders.begin(), folder->subfolders.end(), first);
                for (auto it = begin; it != folder->subfolders.end(); ++it) {
                    if (!m_scan && IsMacBundleName(folder->entries[*it].name))
                        continue;
                    if (++asked > most)
                        return false;
                    if (const Listing* done = m_lookAhead.listedAhead(folder.get(), *it)) {
                        if (done->folder && !from(done->folder, 0))
                            return false;
                    } else if (!m_lookAhead.listingAsked(folder.get(), *it)) {
                        m_lookAhead.listAhead(folder, *it, m_outIdentity);
                    }
                }
                return true;
            };
        for (auto cursor = m_stack.rbegin(); cursor != m_stack.rend(); ++cursor)
            if (!from(cursor->folder, cursor->next))
                return;
    }

    // Puts the walk back at step, or just after it: the folders on its way,
    // each at the entry after the one that leads to it.
    void resumeAt(const Step& step, bool after)
    {
        m_stack.clear();
        std::vector<std::shared_ptr<const WalkedFolder>> way;
        for (auto folder = step.in; folder; folder = folder->parent)
            way.push_back(folder);
        std::reverse(way.begin(), way.end());
        for (std::size_t i = 0; i < way.size(); ++i)
            m_stack.push_back({way[i], i + 1 < way.size() ? way[i + 1]->place + 1 : step.place + (after ? 1 : 0)});
        m_nextRoot = way.empty() ? step.place + (after ? 1 : 0) : way.front()->place + 1;
        m_ended = false;
        listAhead();
    }

    // Lets go of everything held ahead of step, so that only what a walk on
    // one thread holds there stays open.
    void release(const Step& step, bool after)
    {
        m_lookAhead.dropAll();
        m_mirror.clear();
        resumeAt(step, after);
    }

    // ------------------------------------------------------------ the turn

    // Whether what the step found ahead of its turn may not be what it finds
    // now: the run wrote where it looked since.
    bool stale(const Step& step) const
    {
        if (step.kind == StepKind::File && !step.isRoot())
            return m_journal.nameSince(step.in->folder.identity(), step.name, step.lookedAt);
        if (step.isRoot() || step.kind == StepKind::Bundle)
            return m_journal.anySince(step.lookedAt);
        if (step.noBundleAt && m_journal.anySince(*step.noBundleAt))
            return true;
        return step.entered && m_journal.folderSince(step.entered->folder.identity(), step.entered->listedAt);
    }

    void takeTurn(std::unique_ptr<Step> step)
    {
        bool released = false;
        for (;;) {
            if (step->fault)
                std::rethrow_exception(step->fault);
            const bool again = step->again || stale(*step) || (step->resourceError() && !released);
            if (!again)
                break;
            std::error_code ec;
            const bool inPlace = step->kind == StepKind::File
                                 && !(step->isRoot() && fs::is_directory(PathFromUtf8(step->source), ec));
            if (inPlace) {
                // A file looked at again where it lies: nothing else changes.
                relook(*step);
                if (step->resourceError() && !released) {
                    release(*step, true);
                    released = true;
                    relook(*step);
                }
                continue;
            }
            // A folder, a bundle or a root taken again from the start: what
            // follows it in the walk may differ, and is looked at anew.
            if (step->resourceError()) {
                release(*step, false);
                released = true;
            } else {
                m_lookAhead.dropAll();
                resumeAt(*step, false);
            }
            step.reset();
            step = next();
            if (!step) {
                m_ended = true;
                return;
            }
            if (step->kind == StepKind::File)
                LookInto(*step, m_journal);
        }
        finish(*step, released);
    }

    void relook(Step& step)
    {
        step.clearFindings();
        step.again = false;
        step.lookedAt = m_journal.now();
        LookInto(step, m_journal);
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
        for (const std::string* part : below(&folder))
            target = NativePaths::Join(target, *part);
        return NativePaths::Join(target, targetName);
    }

    // Writes one target: write is given its place, a name in the folder to
    // make it in (the path alone for a file root without an output folder).
    // A write that meets the limit of open files is made once more with
    // nothing held ahead.
    void writeTarget(const Step& step, bool& released, const std::string& target,
                     const std::function<void(const TargetPlace&, const TargetRules&)>& write)
    {
        const std::string targetName = target.substr(NativePaths::NameStart(target));
        const TargetRules rules = m_rules.forPair(step.source);
        bool letGo = false;
        for (;;) {
            const Folder* into = nullptr;
            try {
                into = targetFolder(step);
                write(into ? TargetPlace(*into, targetName, target) : TargetPlace(target), rules);
                noteWrite(into, target, targetName);
                return;
            } catch (const FileError& error) {
                noteWrite(into, target, targetName);
                if (!letGo && !released && !IsResourceError(error)) {
                    letGo = true;
                    if (letGoOf(into, target, targetName))
                        continue;
                }
                if (!IsResourceError(error) || released)
                    throw;
                release(step, true);
                released = true;
            }
        }
    }

    // Whether the look-ahead held the target open, now let go of.
    bool letGoOf(const Folder* into, const std::string& target, const std::string& targetName)
    {
        const std::string name = FoldedName(targetName);
        const std::string path = FoldedName(target);
        return m_lookAhead.letGo([&](const Step& ahead) {
            if (ahead.kind != StepKind::File)
                return false;
            if (!ahead.in)
                return FoldedName(ahead.source) == path;
            return into && ahead.in->folder.identity() == into->identity() && FoldedName(ahead.name) == name;
        });
    }

    void noteWrite(const Folder* into, const std::string& target, const std::string& targetName)
    {
        if (into) {
            m_journal.wrote(into->identity(), targetName);
            return;
        }
        if (m_out) // the mirror could not be made: nothing was written
            return;
        const std::size_t nameStart = NativePaths::NameStart(target);
        try {
            const Folder folder(nameStart == 0 ? std::string(".") : target.substr(0, nameStart));
            m_journal.wrote(folder.identity(), targetName);
        } catch (const FileError&) {
            m_journal.wroteSomewhere();
        }
    }

    // A step at its turn, looked into as it now is: the movie written and
    // every outcome reported.
    void finish(Step& step, bool released)
    {
        if (step.kind == StepKind::Folder) {
            if (step.error)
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
            finishScan(step, released);
            return;
        }
        try {
            writeTarget(step, released, step.target, [&](const TargetPlace& place, const TargetRules& rules) {
                if (step.mac)
                    step.mac->writeMovie(place, rules);
                else
                    WriteMovie(*step.input, step.recognition, place, rules);
            });
        } catch (const FileError& error) {
            m_report.failed(step.source, step.target, error);
            return;
        }
        m_report.extracted(step.source, step.target);
    }

    // The movies a scan found, each written as soon as its turn comes; the
    // scan goes on where the look stopped it.
    void finishScan(Step& step, bool released)
    {
        const auto write = [&](const FoundMovie& movie, const std::string& extension) {
            const std::string target =
                step.in ? targetOf(*step.in, step.name, extension) : TargetFor<NativePaths>(step.source, extension, m_out);
            try {
                writeTarget(step, released, target, [&](const TargetPlace& place, const TargetRules& rules) {
                    WriteRegion(*step.input, movie.offset, movie.facts.extent, place, rules);
                });
            } catch (const FileError& error) {
                m_report.failed(step.source, target, error);
                return;
            }
            m_report.extracted(step.source, target);
        };
        try {
            WriteEmbeddedMovies(*step.input, step.found,
                                step.scanOnFrom != 0 ? std::optional(step.scanOnFrom) : std::nullopt, write);
        } catch (const FileError& error) {
            m_report.failed(step.source, step.target, error);
        }
    }

    // The folder a step's target is made in, relative to it; nullptr for a
    // file given as a root without an output folder.
    const Folder* targetFolder(const Step& step)
    {
        if (m_out)
            return &mirrorOf(below(step.in.get()));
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
    const Folder& mirrorOf(const std::vector<const std::string*>& below)
    {
        std::size_t same = 0;
        while (same < m_mirror.size() && same < below.size() && m_mirror[same].first == *below[same])
            ++same;
        m_mirror.erase(m_mirror.begin() + static_cast<std::ptrdiff_t>(same), m_mirror.end());
        for (std::size_t i = same; i < below.size(); ++i) {
            const std::string& name = *below[i];
            const Folder& parent = m_mirror.empty() ? outRoot() : m_mirror.back().second;
            const FileIdentity into = parent.identity();
            try {
                m_mirror.emplace_back(name, Folder::Make(parent, name, NativePaths::Join(parent.path(), name)));
            } catch (const FileError&) {
                m_journal.wrote(into, name);
                throw;
            }
            m_journal.wrote(into, name);
        }
        return m_mirror.empty() ? outRoot() : m_mirror.back().second;
    }

    // The names of the folders from the root down to folder (none for a
    // file root), read off the listings on the way: a folder that kept a copy
    // of them would make memory grow with the square of the depth.
    const std::vector<const std::string*>& below(const WalkedFolder* folder) const
    {
        m_below.clear();
        for (; folder && folder->parent; folder = folder->parent.get())
            m_below.push_back(&folder->parent->entries[folder->place].name);
        std::reverse(m_below.begin(), m_below.end());
        return m_below;
    }

    mutable std::vector<const std::string*> m_below;
    std::string m_path; // the path of a file that is no projector, as it is reported

    const std::vector<std::string>& m_roots;
    const std::optional<std::string>& m_out;
    TreeReport& m_report;
    const bool m_scan;
    std::optional<Folder> m_outRoot;
    std::optional<FileIdentity> m_outIdentity;
    std::vector<std::pair<std::string, Folder>> m_mirror;
    TargetLedger m_ledger;
    const ConversionRules m_rules = CommandLineRules(&m_ledger);
    WriteJournal m_journal;

    std::vector<Cursor> m_stack;
    std::size_t m_nextRoot = 0;
    bool m_ended = false;
    bool m_inTurn = false;
    bool m_listAheadDue = false;

    LookAhead m_lookAhead; // last: its helpers stop before the rest goes
};

} // namespace

void RunTreeExtraction(const std::vector<std::string>& roots, const std::optional<std::string>& outFolder,
                       TreeReport& report, const TreeRules& rules)
{
    TreeRun(roots, outFolder, report, rules).run();
}

} // namespace quendrel
