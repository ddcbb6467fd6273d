/*
 * Decides whether two names, or a name and an open descriptor, denote one file. Names that exist
 * are compared by the device and inode that stat gives. Other names are compared by the path they
 * would be created at, with their folder resolved by realpath. Plain normalizes a name lexically
 * first, and LiesInFolder and FileNameOf reuse it.
 */
#include "export/SameFile.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The name made absolute and plain ("a/./b/" is ".../a/b").
fs::path Plain(const std::string &path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    // When the name cannot be made absolute, it is kept as given and only normalized.
    if (ec)
        p = path;
    p = p.lexically_normal();
    // A trailing separator leaves an empty filename, so "a/b/" becomes "a/b"; a bare root has no
    // relative path and stays as it is.
    if (!p.has_filename() && p.has_relative_path())
        p = p.parent_path();
    return p;
}

// Where a name that does not exist would be created: its folder resolved.
std::string Resolved(const std::string &path) {
    const fs::path p = Plain(path);
    std::unique_ptr<char, decltype(&std::free)> folder(::realpath(p.parent_path().c_str(), nullptr),
                                                       &std::free);
    // A folder that cannot be resolved falls back to the plain name.
    if (!folder)
        return p.string();
    return (fs::path(folder.get()) / p.filename()).string();
}

struct TKey {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Path;
};

TKey KeyOf(const std::string &path) {
    TKey k;
    struct stat st;
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
        k.Exists = true;
        k.Device = st.st_dev;
        k.Inode = st.st_ino;
    } else {
        k.Path = Resolved(path);
    }
    return k;
}

}  // namespace

bool SameFile(const std::string &a, const std::string &b) {
    if (a.empty() || b.empty())
        return false;
    const TKey ka = KeyOf(a), kb = KeyOf(b);
    // A name that exists never matches one that does not.
    if (ka.Exists != kb.Exists)
        return false;
    if (ka.Exists)
        return ka.Device == kb.Device && ka.Inode == kb.Inode;
    return ka.Path == kb.Path;
}

bool SameFileAsDescriptor(const std::string &path, int fd) {
    struct stat open, named;
    return !path.empty() && ::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) &&
           ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool LiesInFolder(const std::string &path, const std::string &folder) {
    return SameFile(Plain(path).parent_path().string(), folder);
}

std::string FileNameOf(const std::string &path) {
    return Plain(path).filename().string();
}
