// korvale-measure-live: measures the live view against a virtual module.
//
//   korvale-measure-live [--seconds N] [--rate INDEX] [--baud B] [--half]
//                        [--timeout MS] [--interval MS] [--captions] [--analysis] [--regions-only]
//                        [--noise SIGMA] [--modules N] [--workspace]
//                        [--visible SOURCE [--fusion MODE] [--segment S]]
//
// The virtual module (korvale-sim's library) runs in a child process on a
// pseudo-terminal, started with "$SETP=5,INDEX" (measuring rate; 6 = 32 Hz,
// 7 = 64 Hz), "$SETP=1,B/100" (its line speed, default 1382400) and, with
// --interval, "$SETP=10,MS" (its minimum pause between frames, 3 ms by default).
// --timeout puts MS into edt_ComTimeout (the port's read interval, 5 by default)
// before connecting. The program's
// window connects to it as to any serial device and runs for a warm-up of two
// seconds, then N seconds (default 30) are measured:
//   - the rates of panel 5 after every Timer2 tick (received, computed, shown);
//   - frames the module put on the line against frames handed to the decoder,
//     computed, published by the sensor image object and shown;
//   - the CPU time of this process (the program alone: the module runs elsewhere)
//     and its peak resident memory.
// With --captions it then looks for captions the window does not show whole while
// live, kills the module and looks again once the window
// shows the lost link.
// --analysis opens the analysis window (trend and histogram charts) with eight
// regions on the picture before the warm-up: region 1 a box over the room's hot mug,
// region 2 a box in the middle that the walking person crosses, four more boxes, a line and a
// spot (eight in all), the alarm on region 1 above 60 °C. At the end it prints
// region 1's maximum against the scene's truth over the sensor pixels the box
// covers (read with emissivity 1, as the module renders it), region 2's trend range,
// the alarm log and the exported trend's size.
// --regions-only does the same with the window closed (its charts not drawn).
// --noise sets the module's pixel noise (0.1 °C by default).
// --modules N runs N virtual modules (each in a child process of its own) and
// --workspace shows them in the workspace window, a tile each; without --workspace
// the N modules get N classic windows (the classic window watches one). Then it
// prints, per module, the frames sent, computed and drawn per second, and the CPU of
// the whole program.
// --visible SOURCE measures what a visible camera fused into the live window costs:
// the N seconds are cut into segments of S seconds (5 by default), the camera off
// ("None") and on (SOURCE, as typed into cbb_VisibleSource, with the fusion MODE of
// cbb_FusionMode: thermal, visible, blend (default), pip or edges) in turn, each
// segment's first second left out (the camera starting or stopping). It prints the
// CPU of the program, the pictures drawn and the camera's frames per second of both,
// and the difference. At every thermal picture drawn with the camera on it also takes
// how late the camera's frame in it is: the time since a newer camera frame had
// arrived (0 when it is the newest), against one thermal frame's period, and the
// frame's age (since its arrival). A 640 x 480 camera at 30 pictures/s:
//   --visible "videotestsrc is-live=true ! video/x-raw,width=640,height=480,framerate=30/1"
// Run it under xvfb-run for a real X server, e.g.
//   xvfb-run -a -s "-screen 0 1600x900x24" build-rel/bin/korvale-measure-live --rate 7

#include "pipeline/MLX90640.h"
#include "sim/SimOptions.h"
#include "sim/SimPty.h"
#include "sim/SimScene.h"
#include "ui/CaptionFit.h"
#include "ui/WindowUnderTest.h"
#include "ui/analysis/Analysis.h"
#include "ui/analysis/Form_Analysis.h"
#include "ui/liveview/PictureArea.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/Theme.h"
#include "ui/visible/VisibleController.h"
#include "ui/widgets/StatusPanels.h"
#include "ui/workspace/Form_Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TOptions {
    int seconds = 30;
    int rate = 7;
    int baud = 1382400;
    bool half = false;
    int timeout = 5;
    int interval = 3;
    bool captions = false;
    bool analysis = false;
    bool regionsOnly = false;  // the regions without the window
    double noise = 0.1;
    int modules = 1;
    bool workspace = false;
    std::string visible;           // a camera's device or pipeline: off and on in turn
    std::string fusion = "blend";  // with the camera on
    int segment = 5;               // seconds each way
};

const char *const kFusionModes[] = {"thermal", "visible", "blend", "pip", "edges"};  // cbb_FusionMode's order

int FusionIndex(const std::string &mode) {
    for (int i = 0; i < 5; ++i)
        if (mode == kFusionModes[i])
            return i;
    return -1;
}

bool ParseArgs(int argc, char **argv, TOptions &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        int *value = a == "--seconds"    ? &o.seconds
                     : a == "--rate"     ? &o.rate
                     : a == "--baud"     ? &o.baud
                     : a == "--timeout"  ? &o.timeout
                     : a == "--interval" ? &o.interval
                     : a == "--modules"  ? &o.modules
                     : a == "--segment"  ? &o.segment
                                         : nullptr;
        if (value && i + 1 < argc)
            *value = std::atoi(argv[++i]);
        else if (a == "--half")
            o.half = true;
        else if (a == "--captions")
            o.captions = true;
        else if (a == "--analysis")
            o.analysis = true;
        else if (a == "--regions-only")
            o.analysis = o.regionsOnly = true;
        else if (a == "--workspace")
            o.workspace = true;
        else if (a == "--noise" && i + 1 < argc)
            o.noise = std::atof(argv[++i]);
        else if (a == "--visible" && i + 1 < argc)
            o.visible = argv[++i];
        else if (a == "--fusion" && i + 1 < argc)
            o.fusion = argv[++i];
        else
            return false;
    }
    if (!o.visible.empty() && (o.modules > 1 || o.workspace || o.segment < 2 || FusionIndex(o.fusion) < 0))
        return false;
    return o.seconds > 0 && o.rate >= 0 && o.rate <= 7 && o.baud >= 115200 && o.timeout >= 0 &&
           o.interval >= 0 && o.noise >= 0 && o.modules >= 1 && o.modules <= 9;
}

// The module process: prints its device on `out`, then answers each byte read from
// `in` with its count of frames sent (one line) until `in` closes.
[[noreturn]] void RunModule(const TOptions &o, int in, int out) {
    TSimOptions options;
    options.noise = o.noise;
    options.presetParams = {{5, o.rate}, {1, o.baud / 100}, {11, o.half ? 1 : 0}, {10, o.interval}};
    TPtySimulator sim(options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "module: %s\n", error.c_str());
        _exit(1);
    }
    const std::string path = sim.DevicePath() + "\n";
    (void)!write(out, path.data(), path.size());
    char c;
    while (read(in, &c, 1) == 1) {
        const std::string line = std::to_string(sim.FramesSent()) + "\n";
        (void)!write(out, line.data(), line.size());
    }
    sim.Stop();
    _exit(0);
}

std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

uint64_t AskFramesSent(int toModule, int fromModule) {
    (void)!write(toModule, "?", 1);
    return std::strtoull(ReadLine(fromModule).c_str(), nullptr, 10);
}

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// CPU seconds so far of this process's threads that GStreamer runs for a pipeline's
// elements (named after the element and its pad, "videotestsrc0:src", cut to 15
// characters), by thread id: a camera's own work (a test source drawing its pattern,
// a real camera's conversion), not the window's.
std::map<int, double> PipelineThreadSeconds() {
    std::map<int, double> seconds;
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return seconds;
    const double tick = double(sysconf(_SC_CLK_TCK));
    while (const dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream file(std::string("/proc/self/task/") + entry->d_name + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open ||
            stat.substr(open + 1, close - open - 1).find(':') == std::string::npos)
            continue;
        // After the name: the state (field 3) ... utime (14), stime (15).
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        long long ticks = 0;
        for (int k = 3; k <= 15 && fields >> field; ++k)
            if (k >= 14)
                ticks += std::atoll(field.c_str());
        seconds[std::atoi(entry->d_name)] = double(ticks) / tick;
    }
    closedir(tasks);
    return seconds;
}

long PeakResidentKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Prints the captions the window does not show whole or shows covered; returns how
// many. (The window's language is chosen at start; the test suite checks the longest
// live texts of both languages.)
int ReportCaptions(TWindowUnderTest &form, const char *when) {
    const QStringList problems = CaptionProblems(form.Form());
    std::printf("captions %s: %s\n", when, problems.isEmpty() ? "all whole and uncovered" : "");
    for (const QString &p : problems)
        std::printf("  %s\n", p.toUtf8().constData());
    return int(problems.size());
}

uint64_t Published(TWindowUnderTest &form) {
    const auto p = form.Image().GetPublished();
    return p ? p->FrameNumber : 0;
}

struct TModuleProcess {
    pid_t Pid = -1;
    int To = -1, From = -1;
    std::string Device;
};

// Starts the module in a child process; false when it could not start.
bool StartModule(const TOptions &o, TModuleProcess &m) {
    int toModule[2], fromModule[2];
    if (pipe(toModule) != 0 || pipe(fromModule) != 0)
        return false;
    m.Pid = fork();
    if (m.Pid < 0)
        return false;
    if (m.Pid == 0) {
        close(toModule[1]);
        close(fromModule[0]);
        RunModule(o, toModule[0], fromModule[1]);
    }
    close(toModule[0]);
    close(fromModule[1]);
    m.To = toModule[1];
    m.From = fromModule[0];
    m.Device = ReadLine(m.From);
    return !m.Device.empty();
}

// What one module's window shows: its image object, the drawn pictures counted.
struct TWatched {
    TMLX90640 *Image = nullptr;
    long Drawn = 0;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())))];
}

// --visible: the camera off and on in turn, what each costs the program, and how late
// the camera's frame is in each thermal picture drawn while it is on.
class TVisibleComparison {
public:
    TVisibleComparison(TWindowUnderTest &form, const TOptions &o) : fForm(form), fO(o) {
        Visible().Source().SetFrameCallback([this](uint64_t sequence) {
            const auto now = std::chrono::steady_clock::now();
            const std::lock_guard lock(fMutex);
            fArrivals[sequence] = now;
            while (fArrivals.size() > 1024)
                fArrivals.erase(fArrivals.begin());
        });
        fSources = form.Form().findChild<QComboBox *>(QStringLiteral("cbb_VisibleSource"));
        form.Form()
            .findChild<QComboBox *>(QStringLiteral("cbb_FusionMode"))
            ->setCurrentIndex(FusionIndex(o.fusion));
        QObject::connect(&form.Form().PictureArea(), &TPictureArea::PictureDrawn, &form.Form(),
                         [this] { Drawn(); });
    }

    // `segments` segments from `startMs` on, the first with the camera off.
    void Schedule(int startMs, int segments) {
        for (int k = 0; k <= segments; ++k) {
            const int at = startMs + k * fO.segment * 1000;
            QTimer::singleShot(at, &fForm.Form(), [this, k, segments] {
                End();
                // Ends with the camera off: its thread calls back into this object.
                Switch(k < segments && k % 2 == 1);
            });
            if (k < segments)
                QTimer::singleShot(at + 1000, &fForm.Form(), [this, k] { Begin(k % 2); });
        }
    }

    void Report(double thermalHz) const {
        std::printf(
            "visible camera %s, fusion %s: %d s each way in segments of %d s (each one's first second "
            "left out)\n",
            fO.visible.c_str(), fO.fusion.c_str(), int(std::lround(fPhase[0].wall)), fO.segment);
        const auto perSecond = [](double n, double s) { return s > 0 ? n / s : 0.0; };
        std::printf("                      camera off   camera on\n");
        std::printf(
            "CPU of the program    %6.1f %%     %6.1f %%   difference %+.1f %% of one core\n",
            100 * perSecond(fPhase[0].cpu, fPhase[0].wall), 100 * perSecond(fPhase[1].cpu, fPhase[1].wall),
            100 * (perSecond(fPhase[1].cpu, fPhase[1].wall) - perSecond(fPhase[0].cpu, fPhase[0].wall)));
        const auto share = [&](int k, double seconds) { return 100 * perSecond(seconds, fPhase[k].wall); };
        std::printf(
            "  the camera pipeline's own threads %.1f %%, the rest %+.1f %% (the window's work with the "
            "camera's frames)\n",
            share(1, fPhase[1].pipeline) - share(0, fPhase[0].pipeline),
            (share(1, fPhase[1].cpu) - share(1, fPhase[1].pipeline)) -
                (share(0, fPhase[0].cpu) - share(0, fPhase[0].pipeline)));
        std::printf("thermal pictures      %6.1f/s     %6.1f/s\n",
                    perSecond(fPhase[0].thermal, fPhase[0].wall),
                    perSecond(fPhase[1].thermal, fPhase[1].wall));
        std::printf("pictures drawn        %6.1f/s     %6.1f/s\n", perSecond(fPhase[0].drawn, fPhase[0].wall),
                    perSecond(fPhase[1].drawn, fPhase[1].wall));
        std::printf("camera frames         %6.1f/s     %6.1f/s\n",
                    perSecond(fPhase[0].camera, fPhase[0].wall), perSecond(fPhase[1].camera, fPhase[1].wall));
        const double period = 1000.0 / thermalHz;
        const long over = std::count_if(fLate.begin(), fLate.end(), [&](double ms) { return ms > period; });
        std::printf(
            "camera frame late at %zu thermal pictures (%ld without a camera frame): median %.1f ms, "
            "90 %% %.1f ms, 99 %% %.1f ms, max %.1f ms; over one thermal frame (%.1f ms): %ld (%.1f %%)\n",
            fLate.size(), fWithout, Percentile(fLate, 50), Percentile(fLate, 90), Percentile(fLate, 99),
            fLate.empty() ? 0.0 : *std::max_element(fLate.begin(), fLate.end()), period, over,
            fLate.empty() ? 0.0 : 100.0 * double(over) / double(fLate.size()));
        std::printf("camera frame age at those pictures: median %.1f ms, 90 %% %.1f ms, max %.1f ms\n",
                    Percentile(fAge, 50), Percentile(fAge, 90),
                    fAge.empty() ? 0.0 : *std::max_element(fAge.begin(), fAge.end()));
    }

private:
    TVisibleController &Visible() { return fForm.Form().Visible(); }

    // As the user does: a source typed and confirmed, or "None" picked.
    void Switch(bool on) {
        if (on) {
            {
                const std::lock_guard lock(fMutex);
                fArrivals.clear();  // the sequence starts again
            }
            fSources->lineEdit()->setText(QString::fromStdString(fO.visible));
            emit fSources->lineEdit()->returnPressed();
        } else {
            fSources->setCurrentIndex(0);
            emit fSources->activated(0);
        }
    }

    void Begin(int phase) {
        fCurrent = phase;
        fCpu0 = CpuSeconds();
        fPipeline0 = PipelineThreadSeconds();
        fWall.start();
        fDrawn0 = fDrawn;
        fThermal0 = fThermal;
        fCamera0 = Visible().Source().FrameCount();
        fMeasuring = true;
    }

    void End() {
        if (!fMeasuring)
            return;
        fMeasuring = false;
        TTotals &t = fPhase[fCurrent];
        t.wall += fWall.elapsed() / 1000.0;
        t.cpu += CpuSeconds() - fCpu0;
        for (const auto &[tid, seconds] : PipelineThreadSeconds()) {
            const auto before = fPipeline0.find(tid);
            t.pipeline += seconds - (before == fPipeline0.end() ? 0.0 : before->second);
        }
        t.drawn += double(fDrawn - fDrawn0);
        t.thermal += double(fThermal - fThermal0);
        t.camera += double(Visible().Source().FrameCount() - fCamera0);
    }

    void Drawn() {
        ++fDrawn;
        const auto frame = fForm.Form().PictureArea().ShownFrame();
        const uint64_t number = frame ? frame->FrameNumber : 0;
        if (number == fLastFrame)
            return;  // the same thermal picture drawn again (a new camera frame)
        fLastFrame = number;
        ++fThermal;
        if (!fMeasuring || fCurrent != 1)
            return;
        const uint64_t used = Visible().LayerSequence();
        if (used == 0) {
            ++fWithout;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
        fAge.push_back(ms(now - Visible().LayerArrival()));
        double late = 0.0;  // since a newer frame than the one shown had arrived
        {
            const std::lock_guard lock(fMutex);
            const auto newer = fArrivals.upper_bound(used);
            if (newer != fArrivals.end() && newer->second < now)
                late = ms(now - newer->second);
        }
        fLate.push_back(late);
    }

    struct TTotals {
        double wall = 0, cpu = 0, pipeline = 0, drawn = 0, thermal = 0, camera = 0;
    };

    TWindowUnderTest &fForm;
    const TOptions &fO;
    QComboBox *fSources = nullptr;
    std::mutex fMutex;
    std::map<uint64_t, std::chrono::steady_clock::time_point> fArrivals;  // under fMutex
    TTotals fPhase[2];
    int fCurrent = 0;
    bool fMeasuring = false;
    double fCpu0 = 0;
    std::map<int, double> fPipeline0;  // the pipeline's threads' CPU seconds at the segment's start
    QElapsedTimer fWall;
    long fDrawn = 0, fDrawn0 = 0, fThermal = 0, fThermal0 = 0;
    uint64_t fCamera0 = 0, fLastFrame = 0;
    long fWithout = 0;
    std::vector<double> fLate, fAge;
};

// --modules N or --workspace: N modules in the workspace or in N classic windows.
int RunSeveral(const TOptions &o, std::vector<TModuleProcess> &modules, QApplication &app) {
    std::vector<std::unique_ptr<TKorvaleProgram>> classic;
    std::unique_ptr<TForm_Workspace> workspace;
    std::vector<TWatched> watched(modules.size());
    const QString settings = QDir::temp().filePath(QStringLiteral("korvale-measure-workspace.ini"));
    QFile::remove(settings);
    if (o.workspace) {
        workspace = std::make_unique<TForm_Workspace>(settings, false);
        workspace->resize(1600, 900);
        workspace->show();
    }
    for (size_t i = 0; i < modules.size(); ++i) {
        const QString device = QString::fromStdString(modules[i].Device);
        QComboBox *port = nullptr, *baud = nullptr;
        QAbstractButton *connect = nullptr;
        QLineEdit *timeout = nullptr;
        QObject *picture = nullptr;
        if (workspace) {
            TWorkspaceModule *m = workspace->AddModule(device, o.baud);
            if (i == 0)
                workspace->CloseModule(0);  // the start's own, on no port
            watched[i].Image = &m->Image();
            timeout = m->Control<QLineEdit>("edt_ComTimeout");
            connect = m->Control<QAbstractButton>("btn_Connect");
            picture = &m->PictureArea();
        } else {
            classic.push_back(std::make_unique<TKorvaleProgram>());
            TForm_Main &form = classic.back()->Form;
            form.show();
            watched[i].Image = &classic.back()->Image;
            port = form.findChild<QComboBox *>(QStringLiteral("cbb_Port"));
            baud = form.findChild<QComboBox *>(QStringLiteral("cbb_Baud"));
            {
                const QSignalBlocker b1(port), b2(baud);
                port->setEditText(device);
                baud->setEditText(QString::number(o.baud));
            }
            timeout = form.findChild<QLineEdit *>(QStringLiteral("edt_ComTimeout"));
            connect = form.findChild<QAbstractButton *>(QStringLiteral("btn_Connect"));
            picture = form.findChild<TPictureArea *>();
        }
        QObject::connect(qobject_cast<TPictureArea *>(picture), &TPictureArea::PictureDrawn, &app,
                         [&watched, i] { ++watched[i].Drawn; });
        timeout->setText(QString::number(o.timeout));
        connect->click();
    }
    std::vector<uint64_t> sentStart(modules.size()), publishedStart(modules.size());
    std::vector<long> drawnStart(modules.size());
    double cpuStart = 0;
    QElapsedTimer wall;
    const auto published = [](const TWatched &w) {
        const auto p = w.Image->GetPublished();
        return p ? p->FrameNumber : 0;
    };
    QTimer::singleShot(2000, &app, [&] {
        for (size_t i = 0; i < modules.size(); ++i) {
            sentStart[i] = AskFramesSent(modules[i].To, modules[i].From);
            publishedStart[i] = published(watched[i]);
            drawnStart[i] = watched[i].Drawn;
        }
        cpuStart = CpuSeconds();
        wall.start();
    });
    QTimer::singleShot(2000 + o.seconds * 1000 + 50, &app, [&] {
        const double seconds = wall.elapsed() / 1000.0;
        const double cpu = CpuSeconds() - cpuStart;
        std::printf("%d module(s) at rate index %d in %s, %.1f s\n", int(modules.size()), o.rate,
                    o.workspace ? "the workspace" : "classic windows", seconds);
        for (size_t i = 0; i < modules.size(); ++i) {
            const double sent = double(AskFramesSent(modules[i].To, modules[i].From) - sentStart[i]);
            const double computed = double(published(watched[i]) - publishedStart[i]);
            const double drawn = double(watched[i].Drawn - drawnStart[i]);
            std::printf("module %zu: sent %5.1f/s  computed %5.1f/s  drawn %5.1f/s  lost %.1f %%\n", i + 1,
                        sent / seconds, computed / seconds, drawn / seconds,
                        sent > 0 ? 100.0 * (sent - computed) / sent : 0.0);
        }
        std::printf("CPU of the program             %.2f s = %.1f %% of one core\n", cpu,
                    100.0 * cpu / seconds);
        std::printf("peak resident memory           %.1f MB\n", PeakResidentKiB() / 1024.0);
        std::fflush(stdout);
        QApplication::quit();
    });
    const int status = app.exec();
    workspace.reset();
    classic.clear();
    QFile::remove(settings);
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    TOptions o;
    if (!ParseArgs(argc, argv, o)) {
        std::fprintf(stderr, "usage: korvale-measure-live [--seconds N] [--rate 0..7] [--baud B] [--half] "
                             "[--timeout MS] [--interval MS] [--captions] [--analysis] [--regions-only] "
                             "[--noise SIGMA] [--modules N] [--workspace] "
                             "[--visible SOURCE [--fusion thermal|visible|blend|pip|edges] [--segment S]]\n");
        return 2;
    }
    if (o.modules > 1 || o.workspace) {
        // The modules run in child processes, forked before any thread exists.
        std::vector<TModuleProcess> modules(size_t(o.modules));
        for (TModuleProcess &m : modules)
            if (!StartModule(o, m))
                return 1;
        QApplication app(argc, argv);
        const QString themeError = ApplyKorvaleTheme(app);
        if (!themeError.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(themeError));
        const int status = RunSeveral(o, modules, app);
        // Every pipe to the modules is closed before any is waited for: a module
        // forked later holds the earlier ones' ends too, so the last one ends first.
        for (TModuleProcess &m : modules)
            close(m.To);
        for (TModuleProcess &m : modules)
            waitpid(m.Pid, nullptr, 0);
        return status;
    }
    // The module runs in a child process, forked before any thread exists.
    int toModule[2], fromModule[2];
    if (pipe(toModule) != 0 || pipe(fromModule) != 0)
        return 1;
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        close(toModule[1]);
        close(fromModule[0]);
        RunModule(o, toModule[0], fromModule[1]);
    }
    close(toModule[0]);
    close(fromModule[1]);
    const std::string device = ReadLine(fromModule[0]);
    if (device.empty())
        return 1;

    QApplication app(argc, argv);
    // Styled as the program styles itself.
    const QString themeError = ApplyKorvaleTheme(app);
    if (!themeError.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(themeError));
    TWindowUnderTest form;
    form.Form().show();
    {
        const QSignalBlocker blocker(form.cbb_Port);
        form.cbb_Port->setEditText(QString::fromStdString(device));
        form.cbb_Baud->setEditText(QString::number(o.baud));
    }
    form.edt_ComTimeout->setText(QString::number(o.timeout));
    form.btn_Connect->click();
    if (!form.Session().IsConnected()) {
        std::fprintf(stderr, "cannot connect to %s\n", device.c_str());
        return 1;
    }

    std::unique_ptr<TVisibleComparison> visible;
    if (!o.visible.empty()) {
        const int segments = std::max(2, o.seconds / o.segment / 2 * 2);  // as many off as on
        o.seconds = segments * o.segment;
        visible = std::make_unique<TVisibleComparison>(form, o);
        visible->Schedule(2000, segments);
    }

    // The analysis under load: eight regions in the mirrored picture, the window open.
    TAnalysis &analysis = form.Form().Analysis();
    if (o.analysis) {
        // The mug at sensor column 5, row 16 shows at picture column 16 * (31 - 5) + 9.
        analysis.AddRegion(RK_Box, {405, 245}, {445, 285});
        // The module renders its scene to be read back with emissivity 1.
        form.edt_Emissivity->setText(QStringLiteral("1"));
        analysis.AddRegion(RK_Box, {210, 100}, {300, 220});
        for (int k = 0; k < 4; ++k)
            analysis.AddRegion(RK_Box, {20 + 120 * k, 20}, {100 + 120 * k, 80});
        analysis.AddRegion(RK_Line, {10, 370}, {500, 300});
        analysis.AddRegion(RK_Spot, {255, 191}, {255, 191});
        QMetaObject::invokeMethod(form.Form().findChild<QPushButton *>(QStringLiteral("btn_Analysis")),
                                  "click");
        TForm_Analysis *window = form.Form().AnalysisWindow();
        window->findChild<QComboBox *>(QStringLiteral("cbb_AlarmReadout"))->setCurrentIndex(1);
        window->findChild<QLineEdit *>(QStringLiteral("edt_AlarmAbove"))->setText(QStringLiteral("60"));
        window->findChild<QCheckBox *>(QStringLiteral("chk_Alarm"))->setChecked(true);
        if (o.regionsOnly)
            window->hide();
    }
    // Region 1's maximum and the scene's truth over its sensor pixels, frame by frame.
    double worstTruthError = 0.0, sumTruthError = 0.0, lastTruth = 0.0;
    long truthFrames = 0, truthFramesOff = 0, worstFrame = -1;
    // The mug does not move: the scene at any time is its truth, rendered once here
    // so that the check costs the measured process nothing per frame.
    std::vector<double> scene(768);
    TScene().Render(0.0, scene.data());
    bool measuring = false;
    QObject::connect(&analysis, &TAnalysis::Measured, &form.Form(), [&] {
        if (!o.analysis || !measuring || !analysis.Stats(0).Valid)
            return;
        double truth = -1e300;
        for (int cell = 0; cell < 768; ++cell)
            if (analysis.Stats(0).Cells.test(size_t(cell)))
                truth = std::max(truth, scene[size_t(cell)]);
        const double error = analysis.Stats(0).Max - truth;
        lastTruth = truth;
        if (std::abs(error) > worstTruthError) {
            worstTruthError = std::abs(error);
            worstFrame = truthFrames;
        }
        if (std::abs(error) > 0.5)
            ++truthFramesOff;
        sumTruthError += error;
        ++truthFrames;
    });

    struct TTotals {
        long recv = 0, calc = 0, shown = 0;
        int ticks = 0;
    } totals;
    const QRegularExpression rates(QStringLiteral("(\\d+)Hz.*?(\\d+)Hz.*?(\\d+)Hz"));
    // Runs after the window's own Timer2 handler has written panel 5.
    QObject::connect(form.Timer2, &QTimer::timeout, &form.Form(), [&] {
        const QString panel = form.StatusBar1->PanelText(5);
        if (!measuring)
            return;
        const auto m = rates.match(panel);
        if (m.hasMatch()) {
            totals.recv += m.captured(1).toLong();
            totals.calc += m.captured(2).toLong();
            totals.shown += m.captured(3).toLong();
            ++totals.ticks;
        }
        std::printf("  %s\n", panel.toUtf8().constData());
        std::fflush(stdout);
    });

    int exitStatus = 0;
    uint64_t sentStart = 0, publishedStart = 0;
    double cpuStart = 0;
    QElapsedTimer wall;
    // Warm-up: calibration, parameters and the first frames; then measure.
    QTimer::singleShot(2000, &form.Form(), [&] {
        if (!form.Session().CalibrationReceived())
            std::fprintf(stderr, "warning: no calibration after the warm-up\n");
        sentStart = AskFramesSent(toModule[1], fromModule[0]);
        publishedStart = Published(form);
        cpuStart = CpuSeconds();
        wall.start();
        measuring = true;
    });
    QTimer::singleShot(2000 + o.seconds * 1000 + 50, &form.Form(), [&] {
        measuring = false;
        const uint64_t sent = AskFramesSent(toModule[1], fromModule[0]) - sentStart;
        const uint64_t published = Published(form) - publishedStart;
        const double seconds = wall.elapsed() / 1000.0;
        const double cpu = CpuSeconds() - cpuStart;
        std::printf("rate index %d, line %d baud, %s frames, module interval %d ms, read time-out %d ms, "
                    "%.1f s (%d Timer2 ticks)\n",
                    o.rate, o.baud, o.half ? "half" : "full", o.interval, o.timeout, seconds, totals.ticks);
        // The panel sums cover the Timer2 ticks inside the window, so they are given
        // per tick (per second); the counts of the module and of the sensor image
        // object cover the same wall time and give the frames lost.
        const double ticks = totals.ticks > 0 ? totals.ticks : 1;
        std::printf("module sent       %6llu frames  %5.1f/s\n", (unsigned long long)sent, sent / seconds);
        std::printf("panel DataRecv    %6ld in %d s  %5.1f/s\n", totals.recv, totals.ticks,
                    totals.recv / ticks);
        std::printf("panel DataCalc    %6ld in %d s  %5.1f/s\n", totals.calc, totals.ticks,
                    totals.calc / ticks);
        std::printf("panel ImageRefresh%6ld in %d s  %5.1f/s\n", totals.shown, totals.ticks,
                    totals.shown / ticks);
        std::printf("pictures computed %6llu frames  %5.1f/s\n", (unsigned long long)published,
                    published / seconds);
        std::printf("lost module->computed %lld of %llu (%.1f %%)\n", (long long)sent - (long long)published,
                    (unsigned long long)sent,
                    sent ? 100.0 * (double(sent) - double(published)) / double(sent) : 0.0);
        std::printf("CPU of the program             %.2f s = %.1f %% of one core\n", cpu,
                    100.0 * cpu / seconds);
        std::printf("peak resident memory           %.1f MB\n", PeakResidentKiB() / 1024.0);
        if (o.analysis) {
            const TTrendBuffer &trend = analysis.Trend();
            double lo = 1e300, hi = -1e300;
            for (size_t i = trend.FirstWithin(o.seconds); i < trend.Size(); ++i) {
                const double v = trend.Value(i, TAnalysis::SeriesRegion0 + 1);
                if (!std::isnan(v)) {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            }
            std::printf(
                "analysis: %d regions, window open %d; region 1 max %.2f, truth %.2f over %d sensor "
                "pixels; mean error %+.3f, worst %.3f (frame %ld) over %ld frames, %ld of them off by more "
                "than 0.5\n",
                analysis.RegionCount(), int(form.Form().AnalysisWindow()->isVisible()), analysis.Stats(0).Max,
                lastTruth, analysis.Stats(0).SensorPixels(), sumTruthError / std::max(1L, truthFrames),
                worstTruthError, worstFrame, truthFrames, truthFramesOff);
            std::printf(
                "analysis: region 2 trend from %.1f to %.1f; alarm log %lld entries%s%s\n", lo, hi,
                (long long)analysis.AlarmLog().size(), analysis.AlarmLog().isEmpty() ? "" : ", first: ",
                analysis.AlarmLog().isEmpty() ? "" : analysis.AlarmLog().first().toUtf8().constData());
            const QString csv = QStringLiteral("/tmp/korvale-measure-trend.csv");
            form.Form().AnalysisWindow()->ExportTrend(csv);
            QFile file(csv);
            file.open(QIODevice::ReadOnly);
            const QList<QByteArray> lines = file.readAll().split('\n');
            std::printf("analysis: %s: %lld lines, header %s\n", qPrintable(csv), (long long)lines.size() - 1,
                        lines.value(0).constData());
        }
        if (visible)
            visible->Report(std::ldexp(1.0, o.rate - 1));  // rate index 7: 64 Hz
        std::fflush(stdout);
        if (o.captions) {
            int problems = ReportCaptions(form, "live");
            kill(child, SIGKILL);
            QTest::qWait(2000);
            std::printf("module killed: connected %s\n", form.Session().IsConnected() ? "yes" : "no");
            problems += ReportCaptions(form, "after the module was killed");
            std::fflush(stdout);
            if (problems > 0)
                exitStatus = 3;
            QApplication::quit();
            return;
        }
        form.btn_Connect->click();
        QApplication::quit();
    });
    const int status = app.exec();
    close(toModule[1]);
    waitpid(child, nullptr, 0);
    return status != 0 ? status : exitStatus;
}
