#include "TreeExtraction.h"

#include "FileStream.h"
#include "Folder.h"
#include "PathRules.h"
#include "ProjectorLayout.h"
#include "Utf8Path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace quendrel {

namespace {

// The folder part stays as it is spelled; only the name changes.
std::string movieNameFor(const std::string& path)
{
    const std::size_t nameStart = NativePaths::NameStart(path);
    return path.substr(0, nameStart)
           + NativePaths::ChangeFileExt(std::string_view(path).substr(nameStart), MovieExtension);
}

class TreeRun {
public:
    TreeRun(const std::optional<std::string>& outFolder, TreeReport& report) : m_out(outFolder), m_report(report)
    {
        if (m_out) {
            try {
                m_outIdentity = Folder(*m_out).identity();
            } catch (const FileError&) {
                // Not there yet: then it lies in no tree walked.
            }
        }
    }

    void root(const std::string& path)
    {
        std::error_code ec;
        if (!fs::is_directory(PathFromUtf8(path), ec)) {
            file(nullptr, {}, path, path.substr(NativePaths::NameStart(path)));
            return;
        }
        try {
            const Folder folder(path);
            walk(folder, {});
        } catch (const FileError& error) {
            m_report.failed(path, {}, error);
        }
    }

private:
    void walk(const Folder& folder, const std::string& relative)
    {
        std::vector<FolderEntry> entries;
        try {
            entries = folder.entries();
        } catch (const FileError& error) {
            m_report.failed(folder.path(), {}, error);
            return;
        }
        for (const FolderEntry& entry : entries) {
            const std::string path = NativePaths::Join(folder.path(), entry.name);
            const std::string inTree = relative.empty() ? entry.name : NativePaths::Join(relative, entry.name);
            if (!entry.folder) {
                file(&folder, entry.name, path, inTree);
                continue;
            }
            try {
                const Folder sub(folder, entry.name, path);
                // Targets already written there are no sources of this run.
                if (m_outIdentity && sub.identity() == *m_outIdentity)
                    continue;
                walk(sub, inTree);
            } catch (const FileError& error) {
                m_report.failed(path, {}, error);
            }
        }
    }

    // in is the folder that holds source, when the walk found it there.
    void file(const Folder* in, const std::string& name, const std::string& source, const std::string& inTree)
    {
        const auto targetName = [&] {
            return m_out ? NativePaths::Join(*m_out, movieNameFor(inTree)) : movieNameFor(source);
        };
        std::string target;
        try {
            // Most files are no projectors: a look at the few bytes that
            // tell, before the file is opened for the copy or a target named.
            if (in && in->probe(name, source).layout == ProjectorLayout::None) {
                m_report.notAProjector(source);
                return;
            }
            target = targetName();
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
            m_report.failed(source, target.empty() ? targetName() : target, error);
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

    const std::optional<std::string>& m_out;
    std::optional<FileIdentity> m_outIdentity;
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
