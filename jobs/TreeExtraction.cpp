#include "TreeExtraction.h"

#include "FileStream.h"
#include "PathRules.h"
#include "ProjectorLayout.h"
#include "Utf8Path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace quendrel {

namespace {

struct Entry {
    std::string name;
    bool folder = false;
};

// The folder part stays as it is spelled; only the name changes.
std::string movieNameFor(const std::string& path)
{
    const std::size_t nameStart = NativePaths::NameStart(path);
    return path.substr(0, nameStart)
           + NativePaths::ChangeFileExt(std::string_view(path).substr(nameStart), MovieExtension);
}

class TreeRun {
public:
    TreeRun(const std::optional<std::string>& outFolder, TreeReport& report) : m_out(outFolder), m_report(report) {}

    void root(const std::string& path)
    {
        std::error_code ec;
        if (fs::is_directory(PathFromUtf8(path), ec))
            walk(path, {});
        else
            file(path, path.substr(NativePaths::NameStart(path)));
    }

private:
    // The regular files and folders of one folder, sorted by name.
    bool list(const std::string& folder, std::vector<Entry>& entries)
    {
        std::error_code ec;
        fs::directory_iterator it(PathFromUtf8(folder), ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            // The entry's type as the listing gave it: no call per file
            // where the system tells the type with the name.
            std::error_code typeError;
            if (it->is_symlink(typeError))
                continue;
            const bool isFolder = it->is_directory(typeError);
            if (isFolder || it->is_regular_file(typeError))
                entries.push_back({Utf8FromPath(it->path().filename()), isFolder});
        }
        if (ec) {
            m_report.failed(folder, {}, FileError::cannotOpenFolder(folder, ec));
            return false;
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return true;
    }

    void walk(const std::string& folder, const std::string& relative)
    {
        // Targets already written there are no sources of this run.
        if (m_out && !relative.empty() && isOutFolder(folder))
            return;
        std::vector<Entry> entries;
        if (!list(folder, entries))
            return;
        for (const Entry& entry : entries) {
            const std::string path = NativePaths::Join(folder, entry.name);
            const std::string inTree = relative.empty() ? entry.name : NativePaths::Join(relative, entry.name);
            if (entry.folder)
                walk(path, inTree);
            else
                file(path, inTree);
        }
    }

    void file(const std::string& source, const std::string& inTree)
    {
        const std::string target = m_out ? NativePaths::Join(*m_out, movieNameFor(inTree)) : movieNameFor(source);
        try {
            const InputFile input(source);
            const Recognition recognition = RecogniseProjector(input);
            if (recognition.layout == ProjectorLayout::None) {
                m_report.notAProjector(source);
                return;
            }
            if (m_out)
                makeFolderOf(target);
            WriteMovie(input, recognition, target);
        } catch (const FileError& error) {
            m_report.failed(source, target, error);
            return;
        }
        m_report.extracted(source, target);
    }

    void makeFolderOf(const std::string& target)
    {
        std::string folder = target.substr(0, NativePaths::NameStart(target));
        if (folder.size() > 1 && folder.back() != ':')
            folder.pop_back(); // the separator; a drive's ":" stays
        if (folder == m_lastMade)
            return;
        std::error_code ec;
        fs::create_directories(PathFromUtf8(folder), ec);
        if (ec)
            throw FileError::cannotCreate(folder, ec);
        m_lastMade = folder;
    }

    bool isOutFolder(const std::string& folder) const
    {
        std::error_code ec;
        return fs::equivalent(PathFromUtf8(folder), PathFromUtf8(*m_out), ec);
    }

    const std::optional<std::string>& m_out;
    TreeReport& m_report;
    std::string m_lastMade;
};

} // namespace

void RunTreeExtraction(const std::vector<std::string>& roots, const std::optional<std::string>& outFolder,
                       TreeReport& report)
{
    TreeRun run(outFolder, report);
    for (const auto& root : roots)
        run.root(root);
}

} // namespace quendrel
