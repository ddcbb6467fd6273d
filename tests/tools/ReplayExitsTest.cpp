// Every way an export of korvale-replay can end short of a file - SIGINT, SIGTERM,
// SIGHUP, the reader of its output gone, a full disk, a folder it may not write, an output that is the
// recording itself - for every writer: nothing is left under the name or beside it (no ".NAME.part-*"), the
// recording is untouched, and standard error says why, with a non-zero status.

#include "sim/SimRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr long kDiskBytes = 16 * 1024;  // the "full disk": a tmpfs of this size, or a file size limit

std::string Contents(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Entries(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool HasPartFile(const fs::path &folder) {
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().find(".part-") != std::string::npos)
            return true;
    return false;
}

// How the child is held back.
struct TChildLimits {
    bool FileSize = false;       // RLIMIT_FSIZE of kDiskBytes, SIGXFSZ ignored: writes fail with EFBIG
    bool NoDacOverride = false;  // root without CAP_DAC_OVERRIDE: a folder's modes count
};

// korvale-replay with `args`, standard output to /dev/null, standard error to `err`.
pid_t Spawn(const std::vector<std::string> &args, const fs::path &err, TChildLimits limits = {}) {
    std::vector<std::string> all{KORVALE_REPLAY_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errPath = err.string();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    const int null = ::open("/dev/null", O_RDWR);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    if (limits.FileSize) {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit { rlim_t(kDiskBytes), rlim_t(kDiskBytes) };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (limits.NoDacOverride && ::geteuid() == 0) {
        // Out of the bounding set, so that the program run keeps neither.
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// The child's exit status, or -1 (and it is killed) when it has not ended in time or
// died by a signal.
int Wait(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 || std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Whether a child of ours can be kept from writing into a folder of mode 0555.
bool FolderModesHold(const fs::path &probe) {
    fs::create_directories(probe);
    fs::permissions(probe, fs::perms(0555));
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0) {
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
            // The capabilities of this process itself go with a change of its user ids'
            // rules: drop them from the effective set as an exec would.
            struct __user_cap_header_struct header {
                _LINUX_CAPABILITY_VERSION_3, 0
            };
            struct __user_cap_data_struct data[2] = {};
            if (::syscall(SYS_capget, &header, data) == 0) {
                data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
                ::syscall(SYS_capset, &header, data);
            }
        }
        const int fd = ::open((probe / "x").c_str(), O_WRONLY | O_CREAT, 0644);
        ::_exit(fd < 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    fs::permissions(probe, fs::perms(0755));
    fs::remove_all(probe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct TWriter {
    const char *Name;
    const char *Extension;
    std::vector<std::string> Options;  // before the file name
    std::vector<std::string> After;    // after it
};

const std::vector<TWriter> kWriters = {
    {"csv", "csv", {"--csv"}, {}},
    {"tiff", "tif", {"--tiff"}, {}},
    {"tiff picture", "tif", {"--tiff"}, {"--tiff-grid", "picture"}},
    {"netcdf", "nc", {"--netcdf"}, {}},
#ifdef KORVALE_REPLAY_VIDEO
    {"mp4", "mp4", {"--video"}, {}},
    {"gif", "gif", {"--video"}, {}},
#endif
};

std::vector<std::string> ExportArgs(const TWriter &w, const fs::path &file, const fs::path &input) {
    std::vector<std::string> args = w.Options;
    args.push_back(file.string());
    args.insert(args.end(), w.After.begin(), w.After.end());
    args.push_back(input.string());
    return args;
}

struct ReplayExits : ::testing::Test {
    static fs::path dir;
    static fs::path recording;

    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("korvale_replay_exits_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Long enough that every export is still writing well after its file was begun.
        TSimOptions o;
        std::string error;
        recording = dir / "session.kvc";
        ASSERT_TRUE(RecordSessionToFile(o, 600, recording.string(), TRecordFormat::Capture, &error)) << error;
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // A fresh, empty folder for one case.
    fs::path Folder(const std::string &name) {
        const fs::path f = dir / name;
        fs::remove_all(f);
        fs::create_directories(f);
        return f;
    }
};

fs::path ReplayExits::dir;
fs::path ReplayExits::recording;

std::string Slug(std::string s) {
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

}  // namespace

TEST_F(ReplayExits, ASignalRemovesThePartFileSaysCancelledAndExitsWith128PlusIt) {
    const std::string original = Contents(recording);
    for (const TWriter &w : kWriters)
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            const char *name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
            SCOPED_TRACE(std::string(w.Name) + " " + name);
            const fs::path out = Folder("signal_" + Slug(w.Name));
            const fs::path file = out / (std::string("export.") + w.Extension);
            const fs::path err = dir / "stderr.txt";
            const pid_t pid = Spawn(ExportArgs(w, file, recording), err);
            // Once the file has been begun beside its name, the signal.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!HasPartFile(out) && std::chrono::steady_clock::now() < until &&
                   ::waitpid(pid, nullptr, WNOHANG) == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            ASSERT_TRUE(HasPartFile(out)) << Contents(err);
            ::kill(pid, signal);
            const int status = Wait(pid);
            const std::string message = Contents(err);
            EXPECT_EQ(status, 128 + signal) << message;
            EXPECT_NE(message.find("cancelled"), std::string::npos) << message;
            EXPECT_NE(message.find(name), std::string::npos) << message;
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            EXPECT_EQ(Entries(out), std::vector<std::string>{});
        }
    // The reader of standard output gone (the CSV lines piped into a program that
    // ends at once): stopped the same way.
    const fs::path out = Folder("pipe");
    const fs::path file = out / "export.csv";
    const fs::path err = dir / "stderr.txt";
    const std::string line = std::string(KORVALE_REPLAY_EXE) + " --csv " + file.string() + " " +
                             recording.string() + " 2>" + err.string() + " | true; exit ${PIPESTATUS[0]}";
    const int raw = std::system(("bash -c '" + line + "'").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 128 + SIGPIPE) << raw << Contents(err);
    EXPECT_NE(Contents(err).find("cancelled (SIGPIPE)"), std::string::npos) << Contents(err);
    EXPECT_EQ(Entries(out), std::vector<std::string>{});
    EXPECT_EQ(Contents(recording), original);
}

TEST_F(ReplayExits, AFullDiskOrAFolderItMayNotWriteLeavesNothingAndSaysWhy) {
    // The full disk: a small file system of its own where mounting is allowed, else a
    // file size limit on the program.
    const fs::path disk = Folder("full");
    const bool mounted =
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, ("size=" + std::to_string(kDiskBytes)).c_str()) == 0;
    const bool modesHold = FolderModesHold(dir / "probe");
    for (const TWriter &w : kWriters) {
        {
            SCOPED_TRACE(std::string(w.Name) + (mounted ? " on a full disk" : " past the file size limit"));
            const fs::path file = disk / (std::string("export.") + w.Extension);
            const fs::path err = dir / "stderr.txt";
            TChildLimits limits;
            limits.FileSize = !mounted;
            const int status = Wait(Spawn(ExportArgs(w, file, recording), err, limits));
            const std::string message = Contents(err);
            EXPECT_EQ(status, 1) << message;
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            // libtiff reports a failed write without its reason.
            const std::string why = std::string(w.Extension) == "tif" ? "Write error"
                                    : mounted                         ? "No space left on device"
                                                                      : "File too large";
            EXPECT_NE(message.find(why), std::string::npos) << message;
            EXPECT_EQ(Entries(disk), std::vector<std::string>{});
        }
        if (!modesHold)
            continue;
        SCOPED_TRACE(std::string(w.Name) + " into a folder it may not write");
        const fs::path locked = Folder("locked");
        fs::permissions(locked, fs::perms(0555));
        const fs::path file = locked / (std::string("export.") + w.Extension);
        const fs::path err = dir / "stderr.txt";
        TChildLimits limits;
        limits.NoDacOverride = true;
        const int status = Wait(Spawn(ExportArgs(w, file, recording), err, limits));
        const std::string message = Contents(err);
        fs::permissions(locked, fs::perms(0755));
        EXPECT_EQ(status, 1) << message;
        EXPECT_NE(message.find(file.string()), std::string::npos) << message;
        EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
        EXPECT_EQ(Entries(locked), std::vector<std::string>{});
    }
    if (mounted)
        ::umount2(disk.c_str(), MNT_DETACH);
    if (!modesHold)
        GTEST_SKIP() << "a folder's modes do not keep this user from writing: that column was not tried";
}

TEST_F(ReplayExits, AnOutputThatIsTheRecordingIsRefusedByNameAndThroughLinks) {
    for (const TWriter &w : kWriters) {
        // The recording under a name the writer accepts (a video's must end in .mp4 or .gif).
        const fs::path out = Folder("same_" + Slug(w.Name));
        const fs::path input = out / (std::string("session.") + w.Extension);
        fs::copy_file(recording, input);
        fs::create_symlink(input.filename(), out / (std::string("link.") + w.Extension));
        fs::create_hard_link(input, out / (std::string("hard.") + w.Extension));
        const std::vector<std::string> before = Entries(out);
        const std::string original = Contents(input);
        for (const char *name : {"session.", "link.", "hard.", "./session."}) {
            const fs::path file = out / (std::string(name) + w.Extension);
            SCOPED_TRACE(std::string(w.Name) + " to " + file.string());
            const fs::path err = dir / "stderr.txt";
            const int status = Wait(Spawn(ExportArgs(w, file, input), err));
            const std::string message = Contents(err);
            EXPECT_EQ(status, 2) << message;
            EXPECT_NE(message.find("recording being read"), std::string::npos) << message;
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            EXPECT_EQ(Contents(input), original);
            EXPECT_EQ(Entries(out), before);
        }
    }
}

TEST_F(ReplayExits, OutputsThatWouldWriteOneFileAreRefused) {
    const fs::path out = Folder("clash");
    const fs::path input = out / "session.kvc";
    fs::copy_file(recording, input);
    fs::create_directories(out / "t");
    fs::create_symlink("t", out / "t_link");
    const std::string original = Contents(input);
    const std::string o = out.string();
    struct TCase {
        std::vector<std::string> Args;
        std::string Says;
    };
    const std::vector<TCase> cases = {
        // Two exports into one file, spelled differently.
        {{"--csv", o + "/a.csv", "--tiff", o + "/./a.csv"}, "would write the same file"},
        {{"--csv", o + "/a.csv", "--netcdf", o + "/t/../a.csv"}, "would write the same file"},
        // Two frame folders whose files share their names, one through a link.
        {{"--temps", o + "/t", "--picture-temps", o + "/t_link"}, "would write the same file"},
        // An export named like a frame file in a frame folder.
        {{"--csv", o + "/t/frame_00003.txt", "--temps", o + "/t"}, "would write the same file"},
        // The recording as a frame folder, and as one of a folder's frame files.
        {{"--temps", input.string()}, "recording being read"},
    };
    for (const TCase &c : cases) {
        std::vector<std::string> args = c.Args;
        args.push_back(input.string());
        std::string shown;
        for (const std::string &a : args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const fs::path err = dir / "stderr.txt";
        const int status = Wait(Spawn(args, err));
        const std::string message = Contents(err);
        EXPECT_EQ(status, 2) << message;
        EXPECT_NE(message.find(c.Says), std::string::npos) << message;
        EXPECT_EQ(Contents(input), original);
        EXPECT_EQ(Entries(out), (std::vector<std::string>{"session.kvc", "t", "t_link"}));
        EXPECT_EQ(Entries(out / "t"), std::vector<std::string>{});
    }
    // A recording named like a frame file, in the folder frame files go to.
    const fs::path framed = out / "t" / "frame_00001.ppm";
    fs::copy_file(recording, framed);
    const fs::path err = dir / "stderr.txt";
    EXPECT_EQ(Wait(Spawn({"--ppm", (out / "t").string(), framed.string()}, err)), 2) << Contents(err);
    EXPECT_EQ(Contents(framed), original);
    EXPECT_EQ(Entries(out / "t"), std::vector<std::string>{"frame_00001.ppm"});
    fs::remove(framed);

    // Standard output appended to the recording, and the recording from standard input
    // exported over itself.
    const std::string exe = KORVALE_REPLAY_EXE;
    const std::string errText = (dir / "stderr.txt").string();
    int raw = std::system((exe + " " + input.string() + " >>" + input.string() + " 2>" + errText).c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << Contents(errText);
    EXPECT_NE(Contents(errText).find("standard output"), std::string::npos) << Contents(errText);
    raw = std::system((exe + " --csv " + input.string() + " - <" + input.string() + " 2>" + errText).c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << Contents(errText);
    EXPECT_NE(Contents(errText).find("standard input"), std::string::npos) << Contents(errText);
    EXPECT_EQ(Contents(input), original);
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"session.kvc", "t", "t_link"}));
}
