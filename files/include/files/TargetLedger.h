#pragma once

#include "files/InputFile.h"
#include "files/OutputFile.h"

#include <map>
#include <string>

namespace quendrel {

// The targets one run of the command line has written, by the file each
// became. Two pairs may name one file under different spellings (a.exe and
// a.EXE, or game and game.exe, both give a movie named a.swf or game.swf;
// two trees mirrored into one folder; a folder that does not tell case
// apart): the file's identity is what tells.
class TargetLedger {
public:
    // The source of the pair that wrote the file identity names, or nullptr
    // when no pair of this run wrote it.
    const std::string* writerOf(const FileIdentity& identity) const;
    void record(const FileIdentity& identity, const std::string& source);

private:
    std::map<FileIdentity, std::string> m_written;
};

} // namespace quendrel
