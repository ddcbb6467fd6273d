#pragma once
// Files written whole or not at all: the bytes go to a new file beside the target,
// are flushed to the disk and the new file is then renamed over the target. A full
// disk, a write error or a crash on the way leaves the target as it was (an older
// file of that name, or none) and no file half written under its name.

#include <atomic>
#include <cstdio>
#include <string>

// Cancelling: while a scope lives on a thread, every whole file that thread opens
// watches the scope's flag. Once the flag is set, writes through File() fail
// (ECANCELED) however long the write, and Commit refuses and removes the new file,
// so an export stopped by the user, or by a signal that only set the flag, gives up
// within one write and leaves nothing behind. Scopes nest; the innermost counts.
class TWholeFileCancelScope {
public:
    explicit TWholeFileCancelScope(const std::atomic<bool> &flag);
    ~TWholeFileCancelScope();
    TWholeFileCancelScope(const TWholeFileCancelScope &) = delete;
    TWholeFileCancelScope &operator=(const TWholeFileCancelScope &) = delete;

private:
    const std::atomic<bool> *fOuter;
};

// How the new file is written: through the stream File(), or by a library that
// opens it by name (TIFF, netCDF, FFmpeg), at TemporaryPath().
enum class TWholeFileMode { Stream, ByName };

class TWholeFile {
public:
    // Opens the file to write for `path`. A target that exists and is not a regular
    // file (a device such as /dev/null or /dev/full, a pipe) is written in place in
    // Stream mode and refused in ByName mode (a library needs a file it can seek and
    // reopen); a symbolic link to a regular file has the file it points to replaced.
    explicit TWholeFile(const std::string &path, TWholeFileMode mode = TWholeFileMode::Stream);
    // Removes the new file when Commit has not succeeded.
    ~TWholeFile();
    TWholeFile(const TWholeFile &) = delete;
    TWholeFile &operator=(const TWholeFile &) = delete;

    // The stream to write; null when the file could not be created (see Error), and
    // always in ByName mode.
    std::FILE *File() const { return fFile; }
    // ByName mode: the new, empty file beside the target that the library writes and
    // closes before Commit; empty when it could not be created (see Error).
    const std::string &TemporaryPath() const { return fTemporary; }
    // Why the file could not be created or committed; empty otherwise.
    const std::string &Error() const { return fError; }

    // Flushes and syncs the new file and renames it over the target. False with a
    // message in Error() when anything failed since the file was opened (a stream
    // error included); the target is then unchanged and the new file removed.
    bool Commit();
    // Gives up: the new file is removed now and the target stays as it was.
    void Abandon() { Discard(); }

private:
    void Discard();
    bool CommitByName();
    bool Cancelled() const { return fCancel && fCancel->load(); }
    // The new file takes the target's name when `ok`; otherwise (or when that fails)
    // the reason `err` becomes Error() and the new file goes.
    bool RenameOver(bool ok, int err);

    std::string fTarget;     // the final name
    std::string fTemporary;  // the new file; empty when the target is written in place
    std::FILE *fFile = nullptr;
    int fFd = -1;  // fFile's descriptor (a cancellable stream has no fileno of its own)
    const std::atomic<bool> *fCancel = nullptr;  // the cancel scope's flag when opened
    TWholeFileMode fMode = TWholeFileMode::Stream;
    std::string fError;
    bool fCommitted = false;
};
