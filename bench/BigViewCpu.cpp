// What the big view costs the process, full screen, at 64 pictures a second: the
// software drawing and the OpenGL drawing side by side in one run, each against a run
// that feeds the same pictures to no window (the feeding's own cost). CPU is read per
// thread from /proc/self/task/*/stat and split into the program's own threads and
// Mesa llvmpipe's rasteriser threads ("llvmpipe-N": on a machine with a GPU, the GPU's
// work); the X server's CPU (the window system's copies) is shown beside it.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" bigview_cpu [--seconds 20] [--runs 3]
//
// Prints, per drawing, the median over the runs of each share of one core and the
// pictures drawn per second (a drawing that drops pictures would look cheaper).
#include "pipeline/MLX90640.h"
#include "ui/bigview/BigPicture.h"
#include "ui/bigview/BigPictureGl.h"
#include "ui/bigview/Form_BigView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Set by --readouts; when false, Feed skips SetReadouts, so redrawing the readouts text drops out
// of the measured cost.
bool gReadouts = true;  // the readouts line changes with each picture, as in the window

// One thread's name, taken from between the parentheses in its stat line, and its user plus system
// clock ticks since the thread started.
struct TThreadTime {
    std::string Name;
    long long Ticks = 0;
};

// Clock ticks (user + system) of each thread of a process, by thread id.
std::map<int, TThreadTime> ThreadTimes(const QString &process) {
    // Keyed by thread id, which is parsed from the task directory's name; threads that end between
    // listing and opening are skipped.
    std::map<int, TThreadTime> times;
    const QDir tasks(process + QStringLiteral("/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(tid) + QStringLiteral("/stat"));
        if (!file.open(QIODevice::ReadOnly))
            continue;  // ended meanwhile
        const QByteArray stat = file.readAll();
        // The last ')' is used because a thread's name may itself contain ')' or spaces;
        // everything after ") " is plain space-separated fields.
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // After the name: state (field 3), ..., utime (14), stime (15).
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        // State (field 3) is fields[0], so utime (14) is fields[11] and stime (15) is fields[12];
        // fewer than 13 fields would leave those indices out of range.
        if (fields.size() < 13)
            continue;
        times[tid.toInt()] = {stat.mid(open + 1, close - open - 1).toStdString(),
                              fields[11].toLongLong() + fields[12].toLongLong()};
    }
    return times;
}

// Threads that ended between two calls drop out of the later sum, so a difference of two sums can
// undercount.
long long TicksOf(const QString &process) {
    long long sum = 0;
    for (const auto &[tid, t] : ThreadTimes(process))
        sum += t.Ticks;
    return sum;
}

// The X server of this program's display (Xvfb), if it can be found.
QString XServerProcess() {
    // Returns "/proc/<pid>" of the first process whose argv[0] ends with "Xvfb" and whose
    // arguments include DISPLAY's value exactly; returns empty when DISPLAY is unset or no such
    // process is found.
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return {};
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Skips entries such as "self" that are not process ids.
        if (!pid.front().isDigit())
            continue;
        QFile file(proc.filePath(pid) + QStringLiteral("/cmdline"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // cmdline holds argv separated by NUL bytes, so splitting on '\0' gives the arguments.
        const QList<QByteArray> args = file.readAll().split('\0');
        if (args.isEmpty() || !args.front().endsWith("Xvfb"))
            continue;
        if (args.contains(display.toUtf8()))
            return proc.filePath(pid);
    }
    return {};
}

// Each share is a percentage of one core over the measured wall time; XServer is -1 when no Xvfb
// was found, and Fps is 0 for the run without a window.
struct TShare {
    double Own = 0, Llvmpipe = 0, XServer = 0, Fps = 0;
    QString Threads;  // per thread name, % of one core
};

// A 512 x 384 false-colour picture that differs from the last in every pixel, with a
// few markers drawn in (as the main window hands them over).
std::vector<QImage> Pictures(int count) {
    // Picture k shifts red by 4k and green by 2k (mod 256), and moves the markers by k. Because
    // red changes by 4 per step, consecutive pictures differ in every pixel until the pattern
    // wraps.
    std::vector<QImage> pictures;
    for (int k = 0; k < count; ++k) {
        QImage image(TMLX90640::kBmpWidth, TMLX90640::kBmpHeight, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x + 4 * k) & 255, (y + 2 * k) & 255, (x ^ y) & 255);
        }
        QPainter painter(&image);
        painter.setPen(Qt::white);
        painter.drawLine(250 + k % 8, 180, 262, 192);
        painter.drawRect(40 + k, 40, 60, 40);
        pictures.push_back(image);
    }
    return pictures;
}

// A single published frame with a uniform 25.0 grid of the picture's size, handed over with every
// picture.
std::shared_ptr<TMLX90640Published> Frame() {
    auto frame = std::make_shared<TMLX90640Published>();
    frame->Picture.Width = TMLX90640::kBmpWidth;
    frame->Picture.Height = TMLX90640::kBmpHeight;
    frame->Picture.Temps.assign(size_t(frame->Picture.Width) * frame->Picture.Height, 25.0);
    return frame;
}

// Idle feeds the same pictures with no view (a null pointer), which gives the feeding's own cost.
enum class TRun { Idle, Raster, OpenGL };

// The label used in printed lines; Key gives the word accepted by --drawings.
const char *Name(TRun run) {
    switch (run) {
    case TRun::Idle: return "no window";
    case TRun::Raster: return "software";
    case TRun::OpenGL: return "OpenGL";
    }
    return "";
}

QString Key(TRun run) {
    switch (run) {
    case TRun::Idle: return QStringLiteral("idle");
    case TRun::Raster: return QStringLiteral("software");
    case TRun::OpenGL: return QStringLiteral("opengl");
    }
    return {};
}

// Counts the paints of one widget.
class TPaintCounter : public QObject {
public:
    int64_t Count = 0;
    // Returning false lets the widget still receive and handle its paint event; the filter only
    // counts.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

// Feeds `rate` pictures a second for `seconds`, handling events in between.
void Feed(TForm_BigView *view, const std::vector<QImage> &pictures,
          const std::shared_ptr<TMLX90640Published> &frame, int rate, double seconds) {
    QElapsedTimer clock;
    clock.start();
    // The number of pictures to show, e.g. 20 s at 64/s gives 1280.
    const int64_t total = int64_t(seconds * rate);
    int64_t shown = 0;
    // A local loop, so the view's own events (paints, GL swaps) are handled between ticks.
    QEventLoop loop;
    QTimer tick;
    tick.setSingleShot(true);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (view && gReadouts) {
            view->SetReadouts(QStringLiteral("Max %1  Min 20.0  Centre 25.0  Avg 25.0  Vdd 3.30 V  Ta 30.5")
                                  .arg(30.0 + double(shown % 100) / 10.0, 0, 'f', 1));
        }
        if (view) {
            // Cycles through the pictures, so at rate pictures per second each picture repeats
            // once a second.
            view->ShowPicture(pictures[size_t(shown % int64_t(pictures.size()))], frame);
        }
        ++shown;
        if (shown >= total) {
            loop.quit();
            return;
        }
        // Due times are measured from the start rather than from the last tick, so lateness does
        // not accumulate. For example, after 3 pictures at 64/s, due is 46,875,000 ns; if 40 ms
        // have passed, the next tick waits 6 ms.
        const int64_t due = shown * 1000000000LL / rate;
        // Truncated to whole milliseconds; when behind schedule the delay is 0, so it catches up
        // at once.
        tick.start(int(std::max<int64_t>(0, (due - clock.nsecsElapsed()) / 1000000)));
    });
    tick.start(0);
    loop.exec();
}

// *available is only ever set to false; the caller initialises it to true.
TShare Measure(TRun run, const std::vector<QImage> &pictures, int rate, double seconds, bool *available) {
    const auto frame = Frame();
    std::unique_ptr<TForm_BigView> view;
    TPaintCounter paints;
    if (run != TRun::Idle) {
        // The drawing is chosen before the view is made, and the picture it yields is then
        // checked. If it does not match the requested drawing, the run is reported unavailable and
        // nothing is measured.
        TBigPicture::SetDrawing(run == TRun::OpenGL ? TBigPictureDrawing::OpenGL
                                                    : TBigPictureDrawing::Raster);
        view = std::make_unique<TForm_BigView>();
        TBigPicture *picture = view->Picture();
        if ((run == TRun::OpenGL) != picture->UsesOpenGL()) {
            *available = false;
            return {};
        }
        picture->installEventFilter(&paints);
        // A 1 x 256 legend bar from red at the top to blue, with 11 labels from 30.0 down to 20.0.
        QImage bar(1, 256, QImage::Format_RGB32);
        for (int y = 0; y < 256; ++y)
            bar.setPixel(0, y, qRgb(255 - y, 0, y));
        QStringList labels;
        for (int k = 10; k >= 0; --k)
            labels << QString::number(20 + k, 'f', 1);
        view->SetLegend(bar, labels);
        view->showFullScreen();
        QElapsedTimer wait;
        wait.start();
        // Waits up to 5 s for the full-screen window to be exposed, handling events in 50 ms
        // slices.
        while (!(view->windowHandle() && view->windowHandle()->isExposed()) && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // These 2 s of feeding come before the "before" readings, so start-up work is not counted.
    Feed(view.get(), pictures, frame, rate, 2.0);  // settle: first pictures, contexts, caches

    const QString xServer = XServerProcess();
    const auto before = ThreadTimes(QStringLiteral("/proc/self"));
    const long long xBefore = xServer.isEmpty() ? 0 : TicksOf(xServer);
    // Pictures drawn are counted by the GL view's own counter when there is one, and otherwise by
    // paint events. For Idle both stay 0, and Fps is set to 0 below anyway.
    const int64_t drawnBefore =
        view && view->Picture()->GlView() ? view->Picture()->GlView()->FramesDrawn() : paints.Count;
    QElapsedTimer wall;
    wall.start();
    Feed(view.get(), pictures, frame, rate, seconds);
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const int64_t drawnAfter =
        view && view->Picture()->GlView() ? view->Picture()->GlView()->FramesDrawn() : paints.Count;
    const auto after = ThreadTimes(QStringLiteral("/proc/self"));
    const long long xAfter = xServer.isEmpty() ? 0 : TicksOf(xServer);

    // Threads that started during the run count in full, since they have no "before" entry;
    // threads that ended during it are missed.
    long long own = 0, llvmpipe = 0;
    std::map<std::string, long long> byName;
    for (const auto &[tid, t] : after) {
        const auto old = before.find(tid);
        const long long used = t.Ticks - (old == before.end() ? 0 : old->second.Ticks);
        (t.Name.rfind("llvmpipe", 0) == 0 ? llvmpipe : own) += used;
        // The main thread's id equals the process id; it is listed as "(main)" instead of the
        // program name.
        byName[tid == getpid() ? std::string("(main)") : t.Name] += used;
    }
    // Converts ticks to percent of one core. With 100 ticks/s over 20 s, 2000 ticks make 100 %, so
    // the factor is 0.05 and 500 ticks give 25 %.
    const double perCore = 100.0 / (double(sysconf(_SC_CLK_TCK)) * elapsed);
    TShare share;
    share.Own = double(own) * perCore;
    share.Llvmpipe = double(llvmpipe) * perCore;
    share.XServer = xServer.isEmpty() ? -1 : double(xAfter - xBefore) * perCore;
    share.Fps = view ? double(drawnAfter - drawnBefore) / elapsed : 0;
    // Adds " name percent" for each thread name that used any ticks, in name order.
    for (const auto &[name, ticks] : byName)
        if (ticks > 0)
            share.Threads += QStringLiteral(" %1 %2")
                                 .arg(QString::fromStdString(name))
                                 .arg(double(ticks) * perCore, 0, 'f', 2);
    // Closes the window; the unique_ptr deletes the view when the function returns.
    if (view)
        view->close();
    return share;
}

// Takes a copy and sorts it. Empty gives 0, an odd count gives the middle value, and an even count
// averages the two middle values: {1, 3, 4, 9} gives 3.5.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    double seconds = 20;
    int runs = 3, rate = 64;
    QStringList drawings{QStringLiteral("idle"), QStringLiteral("software"), QStringLiteral("opengl")};
    const QStringList args = app.arguments();
    // Options are read as name/value pairs; an unknown name skips its value too, and a trailing
    // lone word is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rate"))
            rate = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--readouts"))
            gReadouts = args[i + 1] != QLatin1String("off");
        else if (args[i] == QLatin1String("--drawings"))
            drawings = args[i + 1].split(QLatin1Char(','));
    }
    if (seconds <= 0 || runs <= 0 || rate <= 0) {
        std::fprintf(stderr, "usage: bigview_cpu [--seconds S] [--runs N] [--rate PICTURES_PER_SECOND] "
                             "[--drawings idle,software,opengl] [--readouts on|off]\n");
        return 2;
    }
    // One second's worth of pictures, so each one is shown once per second.
    const std::vector<QImage> pictures = Pictures(rate);
    std::printf(
        "big view full screen %dx%d (ratio %.2f), %d pictures/s of 512x384, %g s x %d runs, %d cores\n",
        QGuiApplication::primaryScreen()->size().width(), QGuiApplication::primaryScreen()->size().height(),
        QGuiApplication::primaryScreen()->devicePixelRatio(), rate, seconds, runs,
        int(sysconf(_SC_NPROCESSORS_ONLN)));

    // Idle comes first in every round, so its cost is known before the drawings it is subtracted
    // from.
    const TRun order[] = {TRun::Idle, TRun::Raster, TRun::OpenGL};
    std::map<TRun, std::vector<TShare>> results;
    // Once Measure reports a drawing unavailable, OpenGL is skipped in all later rounds.
    bool glAvailable = true;
    for (int r = 0; r < runs; ++r) {
        for (TRun run : order) {
            if ((run == TRun::OpenGL && !glAvailable) || !drawings.contains(Key(run)))
                continue;
            bool available = true;
            const TShare share = Measure(run, pictures, rate, seconds, &available);
            if (!available) {
                glAvailable = false;
                std::printf("OpenGL: no context on this platform, not measured\n");
                continue;
            }
            std::printf("run %d %-9s own %5.2f %%  llvmpipe %5.2f %%  X server %5.2f %%  drawn %5.1f/s\n",
                        r + 1, Name(run), share.Own, share.Llvmpipe, share.XServer, share.Fps);
            std::printf("      threads:%s\n", qPrintable(share.Threads));
            std::fflush(stdout);
            results[run].push_back(share);
        }
    }
    // Picks one field of every stored share through a pointer-to-member and takes its median.
    const auto median = [&](TRun run, double TShare::*field) {
        std::vector<double> v;
        for (const TShare &s : results[run])
            v.push_back(s.*field);
        return Median(v);
    };
    // If idle was not run, results[Idle] is empty, its median is 0, and the "added" column equals
    // own.
    const double idleOwn = median(TRun::Idle, &TShare::Own);
    std::printf("\nmedians, %% of one core    own   (added)  llvmpipe  X server  drawn/s\n");
    for (TRun run : order) {
        if (results[run].empty())
            continue;
        // Added is the drawing's own median minus the idle run's. The X server column takes the
        // median of -1 values when no Xvfb was found.
        std::printf("%-24s %6.2f  (%+6.2f)  %7.2f  %8.2f  %7.1f\n", Name(run), median(run, &TShare::Own),
                    median(run, &TShare::Own) - idleOwn, median(run, &TShare::Llvmpipe),
                    median(run, &TShare::XServer), median(run, &TShare::Fps));
    }
    return 0;
}
