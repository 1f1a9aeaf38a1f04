#include "TreeExtraction.h"

#include "FileStream.h"
#include "Folder.h"
#include "PathRules.h"
#include "ProjectorLayout.h"
#include "TargetLedger.h"
#include "Utf8Path.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace quendrel {

namespace {

class TreeRun {
public:
    TreeRun(const std::optional<std::string>& outFolder, TreeReport& report) : m_out(outFolder), m_report(report)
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
        if (!fs::is_directory(PathFromUtf8(path), ec)) {
            givenFile(path);
            return;
        }
        try {
            const Folder folder(path);
            std::vector<std::string> below;
            walk(folder, below);
        } catch (const FileError& error) {
            m_report.failed(path, {}, error);
        }
    }

private:
    // below: the names of the folders from the root walked down to folder.
    void walk(const Folder& folder, std::vector<std::string>& below)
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
            if (!entry.folder) {
                fileIn(folder, entry.name, path, below);
                continue;
            }
            try {
                const Folder sub(folder, entry.name, path);
                // Targets already written there are no sources of this run.
                if (m_outRoot && sub.identity() == m_outRoot->identity())
                    continue;
                below.push_back(entry.name);
                walk(sub, below);
                below.pop_back();
            } catch (const FileError& error) {
                m_report.failed(path, {}, error);
            }
        }
    }

    // A file the walk met: opened relative to its folder, never through a
    // link, and copied from the very file looked into.
    void fileIn(const Folder& folder, const std::string& name, const std::string& source,
                const std::vector<std::string>& below)
    {
        const std::string targetName = TargetFor<NativePaths>(name, MovieExtension);
        std::string target;
        if (m_out) {
            target = *m_out;
            for (const std::string& part : below)
                target = NativePaths::Join(target, part);
            target = NativePaths::Join(target, targetName);
        } else {
            target = NativePaths::Join(folder.path(), targetName);
        }
        try {
            const InputFile input(folder, name, source);
            const Recognition recognition = RecogniseProjector(input, Layouts::All);
            if (recognition.layout == ProjectorLayout::None) {
                m_report.notAProjector(source);
                return;
            }
            const Folder& into = m_out ? mirrorOf(below) : folder;
            WriteMovie(input, recognition, into, targetName, target, rulesFor(source));
        } catch (const FileError& error) {
            m_report.failed(source, target, error);
            return;
        }
        m_report.extracted(source, target);
    }

    // A root that is a file (or names nothing): its movie beside it, or in
    // the output folder by its name alone.
    void givenFile(const std::string& source)
    {
        const std::string target = TargetFor<NativePaths>(source, MovieExtension, m_out);
        try {
            const InputFile input(source, InputSharing::ShareRead);
            const Recognition recognition = RecogniseProjector(input, Layouts::All);
            if (recognition.layout == ProjectorLayout::None) {
                m_report.notAProjector(source);
                return;
            }
            if (m_out)
                WriteMovie(input, recognition, outRoot(), target.substr(NativePaths::NameStart(target)), target,
                           rulesFor(source));
            else
                WriteMovie(input, recognition, target, rulesFor(source));
        } catch (const FileError& error) {
            m_report.failed(source, target, error);
            return;
        }
        m_report.extracted(source, target);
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

    TargetRules rulesFor(const std::string& source) { return {TargetLinks::Refuse, &m_ledger, source}; }

    const std::optional<std::string>& m_out;
    TreeReport& m_report;
    std::optional<Folder> m_outRoot;
    std::vector<std::pair<std::string, Folder>> m_mirror;
    TargetLedger m_ledger;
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
