#pragma once

// What copying a tree needs of the system beyond files and folders: links,
// modes and times of every kind of entry, and syncing what was written.

#include "files/Folder.h"

#include <string>

namespace quendrel {

// Makes name in to a symbolic link with the target text of name in from,
// and the source link's owner and group where the system lets this process
// give them. fromPath is the source link's path, for the error's text.
void CopyLink(const Folder& from, const std::string& name, const std::string& fromPath, const Folder& to);

// Gives the file, link or folder name in to the modification time of name
// in from.
void KeepTime(const Folder& from, const Folder& to, const std::string& name);
// Gives name in to the modification time of the file at path.
void KeepTimeOf(const std::string& path, const Folder& to, const std::string& name);
// Gives the folder made the mode (where the system has one), the owner and
// group where they may be given, and the modification time of source; see
// OutputFile::takeModeAndOwnerOf.
void KeepFolderLook(const Folder& source, const Folder& made);

// Makes everything written into the folder durable, its files and its
// folders' entries, at once: on Linux the folder's file system is synced in
// one step, where each file alone would cost a flush of its own. Throws
// "Stream write error" when the data could not be written. Where files are
// made durable one by one as they are written (Windows), it does nothing.
void SyncWritten(const Folder& folder);

// Whether inner is outer, or lies somewhere below it.
bool FolderHolds(const Folder& outer, const Folder& inner);

} // namespace quendrel
