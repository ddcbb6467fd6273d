/*
 * Turns the simulator's argument list into settings and runs one of two modes: writing a recorded
 * session to a file, or serving a live simulated module on a pseudo-terminal until SIGINT, SIGTERM
 * or SIGHUP arrives or the device closes itself. RunSim calls ParseSimCommandLine, which checks
 * each option's value and then the combinations of options, and then hands the options either to
 * RecordSessionToFile or to RunPty. RunPty starts the pseudo-terminal simulator, may place a
 * symbolic link to its device, may start a thread that renders visible-camera pictures on the
 * module's clock, and then polls every 20 ms. The signal handler only raises a flag that this
 * polling loop reads; on the way out the picture thread is joined before the simulator stops and
 * the link is removed.
 */
#include "sim/SimCommandLine.h"

#include "sim/SimModule.h"
#include "sim/SimPty.h"
#include "sim/SimRecord.h"
#include "sim/SimVisible.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Accepts only text that strtod consumes to the end and that gives a finite value, so "12abc", ""
// and "inf" fail, and so does any value whose range error sets errno.
bool ParseNumber(const std::string &text, double &value) {
    if (text.empty())
        return false;
    char *end = nullptr;
    // strtod sets errno only on a range error and leaves it alone otherwise, so a value left over
    // from an earlier call would make good input fail.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == 0 && std::isfinite(value);
}

// Appends to pixels without clearing it, so repeated --broken or --outlier options add to one
// list. The loop runs while k <= size so the piece after the last comma is read too: "100,300"
// gives "100", then "300", then k = 8 > 7 ends the loop; an empty text or a trailing comma yields
// an empty piece that ParseInteger rejects.
bool ParsePixelList(const std::string &text, std::vector<int> &pixels) {
    size_t k = 0;
    while (k <= text.size()) {
        // std::min turns npos into the text's end, so the last piece runs to the end of the text.
        const size_t comma = std::min(text.find(',', k), text.size());
        int p = 0;
        // 0..767 covers the 768 pixels of the 24 x 32 array.
        if (!ParseInteger(text.substr(k, comma - k), p) || p < 0 || p > 767)
            return false;
        pixels.push_back(p);
        k = comma + 1;
    }
    return !pixels.empty();
}

// Two numbers "A,B".
bool ParsePair(const std::string &text, std::string &a, std::string &b) {
    // Splits at the first comma only; a further comma stays in b and the number parse of b rejects
    // it, and empty halves are likewise left for the caller's parse to refuse.
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    a = text.substr(0, comma);
    b = text.substr(comma + 1);
    return true;
}

// A parameter setting the module accepts: "N,V" with N one of 1, 4..11.
bool ParseSetting(const std::string &text, std::pair<int, int> &setting) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    int n = 0, v = 0;
    // The pair is written to setting only when both halves are whole numbers; the caller fails on
    // a false return either way.
    if (!ParseInteger(text.substr(0, comma), n) || !ParseInteger(text.substr(comma + 1), v))
        return false;
    setting = {n, v};
    // The same check the module applies to $SETP lines, so a preset accepted here is one the
    // module keeps; number 17, a command rather than a stored value, is refused by it.
    return TModuleCore::AcceptsParameter(n, v);
}

// A sensor pixel "R,C" (row 0..23, column 0..31) as its number 32 * R + C, and what
// follows a further comma in `rest` (empty when nothing does).
bool ParseRowColumn(const std::string &text, int &pixel, std::string *rest) {
    const size_t c1 = text.find(',');
    if (c1 == std::string::npos)
        return false;
    // With rest null the text must be exactly "R,C", so a second comma fails; with rest given the
    // second comma is required and SIGMA is everything after it.
    size_t c2 = text.find(',', c1 + 1);
    if (!rest && c2 != std::string::npos)
        return false;
    if (rest) {
        if (c2 == std::string::npos)
            return false;
        *rest = text.substr(c2 + 1);
    } else {
        // Without a third field the column runs to the end of the text.
        c2 = text.size();
    }
    int row = 0, column = 0;
    if (!ParseInteger(text.substr(0, c1), row) || !ParseInteger(text.substr(c1 + 1, c2 - c1 - 1), column) ||
        row < 0 || row > 23 || column < 0 || column > 31)
        return false;
    // Row-major numbering with 32 columns a row: "3,5,2.5" gives row 3, column 5, pixel 101, and
    // rest "2.5".
    pixel = 32 * row + column;
    return true;
}

// Checked separately against the stuck and the noisy lists, before each push, so the seventeenth
// of a kind fails.
constexpr size_t kMostPixelFaults = 16;  // of each kind

// Written only from the handler and read by RunPty's loop; a volatile sig_atomic_t is the kind of
// object a handler may store to with defined behaviour.
volatile std::sig_atomic_t gSignalled = 0;
void OnSignal(int) {
    gSignalled = 1;
}

}  // namespace

bool PlaceDeviceLink(const std::string &linkPath, const std::string &device, std::string *error) {
    struct stat st {};
    // lstat examines the path itself rather than what a link points to; a missing path passes,
    // while an existing file or directory is refused so it is never replaced.
    if (lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        if (error)
            *error = linkPath + " exists and is not a symbolic link";
        return false;
    }
    // A new link beside it, renamed over the old one: the path never goes missing
    // and a stale link from an earlier run is replaced whatever it points to.
    const std::string temporary = linkPath + ".korvale-sim-" + std::to_string(getpid());
    // A temporary left behind by an earlier process with the same id would make symlink fail with
    // EEXIST.
    unlink(temporary.c_str());
    // rename replaces an existing link at linkPath in one step, as POSIX requires.
    if (symlink(device.c_str(), temporary.c_str()) != 0 || rename(temporary.c_str(), linkPath.c_str()) != 0) {
        // errno is saved before unlink, which may overwrite it.
        const int e = errno;
        unlink(temporary.c_str());
        if (error)
            *error = "cannot link " + linkPath + ": " + std::strerror(e);
        return false;
    }
    return true;
}

void RemoveDeviceLink(const std::string &linkPath, const std::string &device) {
    // readlink does not add a terminating zero, so the string is built from exactly n bytes; n < 0
    // (path missing or not a link) removes nothing.
    char target[4096];
    const ssize_t n = readlink(linkPath.c_str(), target, sizeof target - 1);
    // A link that now points elsewhere, such as one placed by a later run, is left in place.
    if (n >= 0 && std::string(target, size_t(n)) == device)
        unlink(linkPath.c_str());
}

namespace {

// Returns 1 when the simulator, the link or the visible output cannot be set up, and 0 once the
// loop ends by a signal or by the device vanishing.
int RunPty(const TSimCommandLine &cl, std::FILE *out, std::FILE *err) {
    TPtySimulator sim(cl.options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(err, "korvale-sim: %s\n", error.c_str());
        return 1;
    }
    // The link is placed only after Start, since the device path exists only from then on.
    if (!cl.linkPath.empty() && !PlaceDeviceLink(cl.linkPath, sim.DevicePath(), &error)) {
        std::fprintf(err, "korvale-sim: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(out, "%s\n", sim.DevicePath().c_str());
    // Flushed at once so a process reading the path through a pipe, where stdout is fully
    // buffered, sees it before the loop begins.
    std::fflush(out);

    // The virtual visible camera renders the same scene on the module's clock, on a
    // thread of its own; when its pipeline fails it says why and the module runs on.
    std::atomic<bool> visibleStop{false};
    std::thread visible;
    if (!cl.visibleOut.empty()) {
        // Held by a shared_ptr copied into the thread's lambda, so the output lives as long as the
        // thread uses it.
        auto output = std::make_shared<TVisibleOutput>();
        if (!output->Open(cl.visibleOut, cl.visibleFps, &error)) {
            std::fprintf(err, "korvale-sim: %s\n", error.c_str());
            // This early return skips the clean-up at the end of the function, so the simulator is
            // stopped and the link removed here.
            sim.Stop();
            if (!cl.linkPath.empty())
                RemoveDeviceLink(cl.linkPath, sim.DevicePath());
            return 1;
        }
        // The lambda takes sim, cl, err and visibleStop by reference; they outlive the thread
        // because it is joined before RunPty returns.
        visible = std::thread([&, output] {
            using namespace std::chrono;
            const steady_clock::time_point t0 = sim.StartTime();
            const duration<double> period(1.0 / cl.visibleFps);
            std::vector<uint8_t> rgb;
            std::string why;
            for (long k = 0; !visibleStop; ++k) {
                // Each due time is derived from the frame index and the start time rather than
                // from the previous sleep, so delays do not accumulate: at 15 pictures a second
                // frame 30 is due at t0 + 2 s.
                const steady_clock::time_point due = t0 + duration_cast<steady_clock::duration>(period * k);
                // A picture due more than one period ago is skipped unrendered and the loop moves
                // to k + 1 until it reaches one that is due now.
                if (due < steady_clock::now() - period)
                    continue;  // late: skip to the frame due now, keeping the clock
                std::this_thread::sleep_until(due);
                // The scene time handed to RenderVisible is the due time since the module's start,
                // so pictures follow the same timeline as the thermal frames.
                const double seconds = duration<double>(due - t0).count();
                RenderVisible(cl.options.scene, seconds, rgb);
                if (!output->Push(rgb, seconds, &why)) {
                    std::fprintf(err, "korvale-sim: %s; the module runs on without it\n", why.c_str());
                    // On a push failure the thread ends at once and the main loop goes on; Close
                    // is reached only when the loop ends through visibleStop.
                    return;
                }
            }
            if (!output->Close(&why))
                std::fprintf(err, "korvale-sim: %s\n", why.c_str());
        });
    }

    // Zero-initialised, so no flags are set; the handlers are installed only once set-up has
    // succeeded.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::string reported;
    // Polls every 20 ms for the signal flag or for the simulated unplug.
    while (!gSignalled && !sim.Vanished()) {
        usleep(20000);
        const std::string e = sim.LastError();
        // Each message is printed once; the same error repeated is not printed again until a
        // different one has appeared.
        if (!e.empty() && e != reported) {
            std::fprintf(err, "korvale-sim: %s\n", e.c_str());
            reported = e;
        }
    }
    // Read before Stop so the exit message reflects why the loop ended.
    const bool vanished = sim.Vanished();
    visibleStop = true;
    // Joined before sim.Stop since the thread refers to sim and cl.
    if (visible.joinable())
        visible.join();
    sim.Stop();
    // The link goes with the device (an unplugged device leaves no node behind), but
    // only while it is still ours: a new korvale-sim may already have replaced it.
    if (!cl.linkPath.empty())
        RemoveDeviceLink(cl.linkPath, sim.DevicePath());
    // The status stays 0 after a simulated unplug, as the usage text for --vanish-after promises.
    if (vanished) {
        std::fprintf(err, "korvale-sim: device closed after %llu frames (--vanish-after)\n",
                     static_cast<unsigned long long>(sim.FramesSent()));
    }
    return 0;
}

}  // namespace

const char *SimUsage() {
    return "usage: korvale-sim [options]\n"
           "  A virtual MLX90640 thermal module on a pseudo-terminal; prints the device path.\n"
           "  --link PATH        also make PATH a symbolic link to the device\n"
           "  --no-pacing        write each frame at once instead of at the line speed\n"
           "  --noise SIGMA      pixel noise in degrees C at 2 Hz (default 0.1; 0 = none)\n"
           "  --scene SPEC       room (default, moving), room:SPEED, uniform:T, ramp, hotspot, "
           "emissive:BG,T,EPS\n"
           "                     (BG degrees C at emissivity 1, rows 8-15 x columns 12-19 at T\n"
           "                     degrees C of emissivity EPS reflecting the ambient - 8 degrees C)\n"
           "  --seed N           noise and calibration scatter seed (default 1)\n"
           "  --set N,V          start with module parameter N at V (as \"$SETP=N,V\"), repeatable\n"
           "  --broken LIST      pixel numbers marked broken in the calibration (e.g. 100,300)\n"
           "  --outlier LIST     pixel numbers marked as outliers\n"
           "  --truth DIR        write the temperatures rendered, one file per frame\n"
           "  --record FILE      write a session (calibration, parameters, frames) to FILE as a\n"
           "                     capture file (start time, one timed record per frame; see\n"
           "                     docs/capture-format.md)\n"
           "  --raw              with --record: write the bytes alone, without header or times\n"
           "  --frames N         number of frames for --record\n"
           "Faults (reproducible with --seed):\n"
           "  --corrupt FLIP,DROP  per byte sent, flip one bit with probability FLIP and drop\n"
           "                     the byte with probability DROP (also with --record)\n"
           "  --stall MS,EVERY   fall silent for MS milliseconds after every EVERY live frames\n"
           "                     sent; frames due meanwhile are never sent\n"
           "  --vanish-after N   after N live frames sent, close the device (an unplug: the\n"
           "                     host's line hangs up), remove the --link and exit with status 0;\n"
           "                     start korvale-sim again with the same --link to plug it back in\n"
           "Sensor faults (repeatable; noise reproducible with --seed):\n"
           "  --stuck-pixel R,C  the reading of row R (0-23), column C (0-31) never changes\n"
           "  --noisy-pixel R,C,SIGMA  that pixel gets extra noise of SIGMA degrees C (0-50)\n"
           "  --subpage-offset MK  subpage 1 reads MK millikelvin warmer than subpage 0\n"
           "                     (-10000 to 10000): a checkerboard, or stripes when interleaved\n"
           "Virtual visible camera:\n"
           "  --visible-out PIPELINE-OR-FILE  also render what an ordinary camera beside the\n"
           "                     module sees of the same scene, on the module's clock: 640 x 480\n"
           "                     RGB pushed through appsrc into PIPELINE (e.g. \"videoconvert !\n"
           "                     jpegenc ! multifilesink location=v%05d.jpg\" or \"videoconvert !\n"
           "                     v4l2sink device=/dev/video9\"), or written as MJPEG to a FILE\n"
           "                     ending in .avi. Its view: one sensor pixel spans 18 visible\n"
           "                     pixels, turned 1.5 degrees clockwise, the thermal field's centre\n"
           "                     at visible (344, 226): the picture's centre moved by the mount's\n"
           "                     offset (+10, -14) and a parallax of +14 pixels (3 cm to the right\n"
           "                     of the sensor, the scene about 1.5 m away). Objects have colours\n"
           "                     of their own, a fine texture and dark outlines\n"
           "  --visible-fps N    pictures a second of the visible camera (1 to 60, default 15)\n"
           "  --help             this text\n";
}

bool ParseSimCommandLine(const std::vector<std::string> &args, TSimCommandLine &cl, std::string *error) {
    // Returns false after storing the message, so each check reads as return fail(...).
    auto fail = [&](const std::string &message) {
        if (error)
            *error = message;
        return false;
    };
    // Options are read left to right; single-value options given twice keep the later value, while
    // --set, --broken, --outlier, --stuck-pixel and --noisy-pixel accumulate.
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string &a = args[k];
        // Advances k past the value it takes, so the loop never reads a value as an option; an
        // option given last, with no value after it, fails.
        auto value = [&](std::string &v) {
            if (k + 1 >= args.size())
                return false;
            v = args[++k];
            return true;
        };
        std::string v;
        // --help does not stop the loop, so a later unknown or malformed option still fails.
        if (a == "--help" || a == "-h") {
            cl.help = true;
        } else if (a == "--no-pacing") {
            cl.options.pacing = false;
        } else if (a == "--link") {
            if (!value(v) || v.empty())
                return fail("--link needs a path");
            cl.linkPath = v;
        } else if (a == "--noise") {
            double sigma = 0;
            if (!value(v) || !ParseNumber(v, sigma) || sigma < 0 || sigma > 50)
                return fail("--noise needs a number of degrees between 0 and 50");
            cl.options.noise = sigma;
        } else if (a == "--scene") {
            std::string message;
            if (!value(v))
                return fail(
                    "--scene needs a scene: room, room:SPEED, uniform:T, ramp, hotspot or emissive:BG,T,EPS");
            if (!TScene::Parse(v, cl.options.scene, &message))
                return fail(message);
        } else if (a == "--seed") {
            double seed = 0;
            // Parsed as a double so seeds up to 4294967295, beyond the range of int, are accepted;
            // the floor test refuses fractions.
            if (!value(v) || !ParseNumber(v, seed) || seed < 0 || seed > 4294967295.0 ||
                seed != std::floor(seed))
                return fail("--seed needs a whole number from 0 to 4294967295");
            cl.options.seed = static_cast<uint32_t>(seed);
        } else if (a == "--set") {
            std::pair<int, int> setting;
            if (!value(v) || !ParseSetting(v, setting))
                return fail(
                    "--set needs N,V with a parameter N of 1 or 4 to 11 and a value the module accepts");
            cl.options.presetParams.push_back(setting);
        } else if (a == "--broken" || a == "--outlier") {
            std::vector<int> &list = a == "--broken" ? cl.options.brokenPixels : cl.options.outlierPixels;
            if (!value(v) || !ParsePixelList(v, list))
                return fail(a + " needs pixel numbers 0..767, e.g. 100,300");
        } else if (a == "--truth") {
            if (!value(v) || v.empty())
                return fail("--truth needs a folder");
            cl.options.truthDir = v;
        } else if (a == "--record") {
            if (!value(v) || v.empty())
                return fail("--record needs a file name");
            cl.recordPath = v;
        } else if (a == "--raw") {
            cl.raw = true;
        } else if (a == "--corrupt") {
            std::string f, d;
            double flip = 0, drop = 0;
            if (!value(v) || !ParsePair(v, f, d) || !ParseNumber(f, flip) || !ParseNumber(d, drop) ||
                flip < 0 || drop < 0 || flip + drop > 1)
                return fail(
                    "--corrupt needs FLIP,DROP: two probabilities from 0 to 1 whose sum is at most 1");
            cl.options.flipProbability = flip;
            cl.options.dropProbability = drop;
        } else if (a == "--stall") {
            std::string m, e;
            int ms = 0, every = 0;
            if (!value(v) || !ParsePair(v, m, e) || !ParseInteger(m, ms) || !ParseInteger(e, every) ||
                ms < 1 || ms > 3600000 || every < 1)
                return fail(
                    "--stall needs MS,EVERY: a pause of 1 to 3600000 ms after every EVERY >= 1 frames");
            cl.options.stallMs = ms;
            cl.options.stallEvery = every;
        } else if (a == "--vanish-after") {
            int n = 0;
            if (!value(v) || !ParseInteger(v, n) || n < 1)
                return fail("--vanish-after needs a count of frames, 1 or more");
            cl.options.vanishAfter = n;
        } else if (a == "--stuck-pixel") {
            int pixel = 0;
            if (!value(v) || !ParseRowColumn(v, pixel, nullptr))
                return fail("--stuck-pixel needs R,C: a row from 0 to 23 and a column from 0 to 31");
            if (cl.options.stuckPixels.size() >= kMostPixelFaults)
                return fail("at most 16 stuck pixels");
            cl.options.stuckPixels.push_back(pixel);
        } else if (a == "--noisy-pixel") {
            int pixel = 0;
            std::string rest;
            double sigma = 0;
            if (!value(v) || !ParseRowColumn(v, pixel, &rest) || !ParseNumber(rest, sigma) || sigma <= 0 ||
                sigma > 50)
                return fail("--noisy-pixel needs R,C,SIGMA: a row from 0 to 23, a column from 0 to 31 and "
                            "a noise above 0 and up to 50 degrees");
            if (cl.options.noisyPixels.size() >= kMostPixelFaults)
                return fail("at most 16 noisy pixels");
            cl.options.noisyPixels.push_back({pixel, sigma});
        } else if (a == "--subpage-offset") {
            double mk = 0;
            if (!value(v) || !ParseNumber(v, mk) || mk < -10000 || mk > 10000)
                return fail("--subpage-offset needs a number of millikelvin from -10000 to 10000");
            cl.options.subpageOffsetMk = mk;
        } else if (a == "--visible-out") {
            if (!value(v) || v.empty())
                return fail("--visible-out needs a GStreamer pipeline or a file name ending in .avi");
            cl.visibleOut = v;
        } else if (a == "--visible-fps") {
            int n = 0;
            if (!value(v) || !ParseInteger(v, n) || n < 1 || n > 60)
                return fail("--visible-fps needs a number of pictures a second from 1 to 60");
            cl.visibleFps = n;
        } else if (a == "--frames") {
            int n = 0;
            if (!value(v) || !ParseInteger(v, n) || n < 0 || n > 1000000)
                return fail("--frames needs a count from 0 to 1000000");
            cl.frames = n;
        } else {
            return fail("unknown option '" + a + "' (see --help)");
        }
    }
    // With --help the combination checks are skipped so the usage text is printed regardless of
    // the other options.
    if (cl.help)
        return true;
    // frames stays at -1 unless --frames was given, so --frames 0 with --record passes.
    if (!cl.recordPath.empty() && cl.frames < 0)
        return fail("--record needs --frames N");
    if (cl.recordPath.empty() && cl.frames >= 0)
        return fail("--frames goes with --record");
    if (!cl.recordPath.empty() && !cl.linkPath.empty())
        return fail("--link does not go with --record");
    if (cl.raw && cl.recordPath.empty())
        return fail("--raw goes with --record");
    // stallEvery above 0 and vanishAfter of 0 or more are taken as those options having been
    // given.
    if (!cl.recordPath.empty() && (cl.options.stallEvery > 0 || cl.options.vanishAfter >= 0))
        return fail("--stall and --vanish-after are faults of the live device; they do not go with --record");
    if (!cl.recordPath.empty() && !cl.visibleOut.empty())
        return fail("--visible-out goes with the live module, not with --record");
    // The limit is tested on both lists together.
    if (cl.options.brokenPixels.size() + cl.options.outlierPixels.size() > 10)
        return fail("at most five broken and five outlier pixels");
    return true;
}

// Exit status 2 for a command-line error, 1 for a failure while running, 0 otherwise; with
// --record no pseudo-terminal is opened.
int RunSim(const std::vector<std::string> &args, std::FILE *out, std::FILE *err) {
    TSimCommandLine cl;
    std::string error;
    if (!ParseSimCommandLine(args, cl, &error)) {
        std::fprintf(err, "korvale-sim: %s\n", error.c_str());
        return 2;
    }
    if (cl.help) {
        std::fputs(SimUsage(), out);
        return 0;
    }
    if (!cl.recordPath.empty()) {
        if (!RecordSessionToFile(cl.options, cl.frames, cl.recordPath,
                                 cl.raw ? TRecordFormat::Raw : TRecordFormat::Capture, &error)) {
            std::fprintf(err, "korvale-sim: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    return RunPty(cl, out, err);
}
