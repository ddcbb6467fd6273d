#pragma once
// Whether two names, or a name and an open descriptor, come to one file: an export
// must never be written over the recording it reads, nor two outputs into one file.
// Files that exist are compared by device and inode (a symbolic or a hard link is the
// file it names); a name that does not exist yet by its resolved path (its folder
// with links resolved, then its own name), which is where it would be created.

#include <string>

bool SameFile(const std::string &a, const std::string &b);

// `fd` is open on a regular file (standard input or output redirected from or to a
// file) and `path` names that very file.
bool SameFileAsDescriptor(const std::string &path, int fd);

// The folder `path` lies in is `folder` (by the same rules).
bool LiesInFolder(const std::string &path, const std::string &folder);

// The last part of the path ("frame_00001.txt" of "t/frame_00001.txt").
std::string FileNameOf(const std::string &path);
