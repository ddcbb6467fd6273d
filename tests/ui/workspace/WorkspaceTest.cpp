// The workspace window (korvale --workspace) driven as a user drives it: it fits at
// 1280 x 720 (and at 200 %, in the ui2x run) and down to 1024 x 600, its picture grows
// with it, what it remembers survives a restart and a damaged settings file, and two
// virtual modules on pseudo-terminals run side by side, each in its own tile.
//
// With KORVALE_WORKSPACE_SHOTS=DIR set it also saves the pictures of the README
// (workspace-1.png with one module, workspace-4.png with four) into DIR.

#include "app/StartOptions.h"
#include "e2e/LinkTestKit.h"
#include "pipeline/MLX90640.h"
#include "protocol/CaptureFile.h"
#include "session/CapturePlayer.h"
#include "session/LiveFeed.h"
#include "session/ModuleSession.h"
#include "sim/SimPty.h"
#include "ui/CaptionFit.h"
#include "ui/UiTestSupport.h"
#include "ui/analysis/Analysis.h"
#include "ui/bigview/BigLegend.h"
#include "ui/bigview/BigPicture.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/Theme.h"
#include "ui/widgets/PictureBox.h"
#include "ui/workspace/Form_Workspace.h"
#include "ui/workspace/WorkspaceSettings.h"
#include "ui/workspace/WorkspaceTile.h"

#include <QApplication>
#include <QBackingStore>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <memory>

namespace {

TSimOptions Module(int rateIndex) {
    TSimOptions o;
    o.noise = 0.05;
    o.presetParams = {{5, rateIndex}};
    return o;
}

// The picture of the n-th tile (from 1), found by name as a user sees it.
TBigPicture *PictureOf(QWidget &w, int tile) {
    auto *t = w.findChild<QWidget *>(QStringLiteral("tile_%1").arg(tile));
    if (!t)
        qFatal("no tile %d", tile);
    return ChildNamed<TBigPicture>(t, "img_WorkspacePicture");
}

QComboBox *PaletteOf(TWorkspaceModule *m) {
    auto *box = m->Control<QComboBox>("cbb_GrayColor_SubMeth");
    if (!box)
        qFatal("no palette list");
    return box;
}

void Report(const QStringList &problems) {
    for (const QString &p : problems)
        qWarning("%s", qPrintable(p));
}

bool Overlap(QWidget &a, QWidget &b) {
    const QRect ra(a.mapTo(a.window(), QPoint(0, 0)), a.size());
    const QRect rb(b.mapTo(b.window(), QPoint(0, 0)), b.size());
    return ra.intersects(rb);
}

// Dock titles and their tabs cut short ("Disp…") or without room.
QStringList DockTitleProblems(QMainWindow &w) {
    QStringList problems;
    for (QTabBar *bar : w.findChildren<QTabBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!bar->isVisible())
            continue;
        for (int i = 0; i < bar->count(); ++i) {
            const int needed = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
            if (bar->elideMode() != Qt::ElideNone || bar->tabRect(i).width() < needed)
                problems << QStringLiteral("tab '%1' needs %2 px, has %3")
                                .arg(bar->tabText(i))
                                .arg(needed)
                                .arg(bar->tabRect(i).width());
        }
    }
    for (QDockWidget *dock : w.findChildren<QDockWidget *>()) {
        // The title bar holds the title and two buttons.
        const int needed = dock->fontMetrics().horizontalAdvance(dock->windowTitle()) + 48;
        if (dock->isVisible() && dock->width() < needed)
            problems << QStringLiteral("dock '%1' needs %2 px, has %3")
                            .arg(dock->windowTitle())
                            .arg(needed)
                            .arg(dock->width());
    }
    return problems;
}

// A module looking at a uniform scene at `celsius`, 8 Hz.
TSimOptions UniformModule(double celsius, uint32_t seed) {
    TSimOptions o = Module(3);
    o.seed = seed;
    std::string error;
    if (!TScene::Parse("uniform:" + std::to_string(celsius), o.scene, &error))
        qFatal("%s", error.c_str());
    return o;
}

// The running timers of the workspace and of its modules (their feeds, camera and
// panels), by name.
QStringList RunningTimers(TForm_Workspace &w) {
    QList<QTimer *> timers = w.findChildren<QTimer *>();
    for (int i = 0; i < w.ModuleCount(); ++i)
        timers << w.Module(i)->Form().findChildren<QTimer *>();
    QStringList running;
    for (QTimer *t : timers)
        if (t->isActive())
            running << QStringLiteral("%1 (%2 ms, in %3)")
                           .arg(t->objectName())
                           .arg(t->interval())
                           .arg(t->parent()->objectName());
    return running;
}

}  // namespace

class TstWorkspace : public QObject {
    Q_OBJECT
    QTemporaryDir fDir;
    QString SettingsFile(const char *name) const { return fDir.filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase() {
        ReportErrorsWithoutDialogs();
        QVERIFY(fDir.isValid());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The program's look: its style and style sheet decide the controls' margins.
        QVERIFY(ApplyKorvaleTheme(*qApp).isEmpty());
    }

    // At 1280 x 720 with the default docks every caption is whole and uncovered, the
    // picture takes at least 60 % of the width, and it grows with the window; down to
    // 1024 x 600 the window follows, nothing overlaps and the captions stay whole.
    void fitsAndGrows() {
        TForm_Workspace w(SettingsFile("fits.ini"));
        w.resize(1280, 720);
        w.ResetLayout();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);
        QCOMPARE(w.objectName(), QStringLiteral("Form_Workspace"));
        QStringList problems = CaptionProblems(w);
        problems << DockTitleProblems(w);
        Report(problems);
        QVERIFY(problems.isEmpty());
        TBigPicture *picture = PictureOf(w, 1);
        QVERIFY2(picture->width() >= 0.6 * w.width(),
                 qPrintable(QStringLiteral("picture %1 of %2").arg(picture->width()).arg(w.width())));
        // The picture drawn is the module's, scaled with its aspect kept.
        QVERIFY(!picture->Picture().isNull());
        const QRect small = picture->PictureRect();
        QVERIFY(qAbs(small.width() * 3 - small.height() * 4) <= 4);  // 4 : 3, to the pixel

        w.resize(1600, 1000);
        QTest::qWait(50);
        QVERIFY(picture->PictureRect().width() > small.width());
        QVERIFY(picture->PictureRect().height() > small.height());

        w.resize(1024, 600);
        QTest::qWait(50);
        QVERIFY2(w.width() <= 1024 && w.height() <= 600,
                 qPrintable(QStringLiteral("%1 x %2").arg(w.width()).arg(w.height())));
        problems = CaptionProblems(w);
        problems << DockTitleProblems(w);
        Report(problems);
        QVERIFY(problems.isEmpty());
        QWidget *centre = w.centralWidget();
        for (int p = 0; p < WP_Count; ++p) {
            QDockWidget *dock = w.Dock(TWorkspacePage(p));
            if (dock->isVisible())
                QVERIFY2(!Overlap(*dock, *centre), qPrintable(dock->objectName()));
        }
        QVERIFY(picture->width() >= 0.5 * w.width());
    }

    // The tiles' grid: 1, 2 x 1, 2 x 2, 3 x 2, 3 x 3.
    void gridShapes_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QSize>("grid");
        QTest::newRow("1") << 1 << QSize(1, 1);
        QTest::newRow("2") << 2 << QSize(2, 1);
        QTest::newRow("3") << 3 << QSize(2, 2);
        QTest::newRow("4") << 4 << QSize(2, 2);
        QTest::newRow("5") << 5 << QSize(3, 2);
        QTest::newRow("6") << 6 << QSize(3, 2);
        QTest::newRow("7") << 7 << QSize(3, 3);
    }
    void gridShapes() {
        QFETCH(int, count);
        QFETCH(QSize, grid);
        QCOMPARE(TForm_Workspace::GridFor(count), grid);
    }

    // With no module connected nothing wakes the workspace: no timer of its own runs,
    // none of its modules' feeds. A connected module's status reaches the status bar
    // and its tile as it changes; once it is disconnected, every timer is stopped again.
    void idleWorkspaceRunsNoTimer() {
        TPtySimulator sim(Module(3));
        std::string error;
        QVERIFY2(sim.Start(&error), error.c_str());
        TForm_Workspace w(SettingsFile("idle.ini"), false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.AddModule(QString());  // a second module, not connected either
        QCOMPARE(w.ModuleCount(), 2);
        QTest::qWait(300);
        QVERIFY2(RunningTimers(w).isEmpty(), qPrintable(RunningTimers(w).join(QStringLiteral(", "))));
        QCOMPARE(w.Tile(1)->StateText(), QStringLiteral("not connected"));

        TWorkspaceModule *m = w.ActiveModule();
        TypeInto(m->Control<QComboBox>("cbb_Port"), QString::fromStdString(sim.DevicePath()));
        QTest::keyClick(&w, Qt::Key_K, Qt::ControlModifier);  // connect
        QVERIFY(PumpUntil([&] { return m->Connected(); }, 5000));
        // Told as it happens: the tile goes live, the status bar carries the rates.
        QVERIFY(PumpUntil([&] { return w.Tile(1)->StateText() == QStringLiteral("live"); }, 10000));
        const QString rates = m->StatusPanelText(5).trimmed();
        QVERIFY(PumpUntil(
            [&] {
                const QString now = m->StatusPanelText(5).trimmed();
                return !now.isEmpty() && now != rates && w.statusBar()->currentMessage().contains(now);
            },
            5000));
        QVERIFY(PumpUntil(
            [&] { return w.Tile(1)->StateText() == QStringLiteral("live") && !m->MaxText().isEmpty(); },
            5000));
        QVERIFY(w.Tile(1)
                    ->findChild<QLabel *>(QStringLiteral("lbl_TileValues"))
                    ->text()
                    .startsWith(QStringLiteral("max ")));
        QVERIFY(!RunningTimers(w).isEmpty());  // the live feed ticks while the link is open

        QTest::keyClick(&w, Qt::Key_K, Qt::ControlModifier);  // disconnect
        QVERIFY(PumpUntil([&] { return !m->Connected(); }, 5000));
        QVERIFY(PumpUntil([&] { return w.Tile(1)->StateText() == QStringLiteral("not connected"); }, 3000));
        // The feed lingers while the last frame is decoded, then stops.
        QVERIFY2(PumpUntil([&] { return RunningTimers(w).isEmpty(); }, 4000),
                 qPrintable(RunningTimers(w).join(QStringLiteral(", "))));
        QTest::qWait(300);
        QVERIFY2(RunningTimers(w).isEmpty(), qPrintable(RunningTimers(w).join(QStringLiteral(", "))));
        sim.Stop();
    }

    // Two modules record at once, each into a file named after its module (the one
    // whose port was picked in its list after it was added as well): each file plays
    // back its own module's scene and nothing of the other's.
    void recordingsAreNamedAfterTheirModules() {
        TPtySimulator a(UniformModule(20, 11)), b(UniformModule(60, 12));
        std::string error;
        QVERIFY2(a.Start(&error), error.c_str());
        QVERIFY2(b.Start(&error), error.c_str());
        QTemporaryDir program;
        QVERIFY(QDir(program.path()).mkpath(QStringLiteral("Photos")));
        const QDir photos(program.filePath(QStringLiteral("Photos")));
        TForm_Workspace w(SettingsFile("record.ini"), false);
        w.resize(1280, 720);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString portA = QString::fromStdString(a.DevicePath());
        const QString portB = QString::fromStdString(b.DevicePath());
        TWorkspaceModule *ma = w.AddModule(portA);
        w.CloseModule(0);  // the start's own
        TWorkspaceModule *mb = w.AddModule(QString());
        QCOMPARE(w.ModuleCount(), 2);
        for (TWorkspaceModule *m : {ma, mb})
            m->Form().SetApplicationPathStr(program.path() + QLatin1Char('/'));
        // The second one's port is picked in its list, then it is connected.
        TypeInto(mb->Control<QComboBox>("cbb_Port"), portB);
        QTest::keyClick(&w, Qt::Key_1);
        QTest::keyClick(&w, Qt::Key_K, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_2);
        QTest::keyClick(&w, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(PumpUntil(
            [&] {
                return ma->Connected() && mb->Connected() && ma->Image().GetPublished() &&
                       mb->Image().GetPublished();
            },
            10000));
        QCOMPARE(ma->Name(), TWorkspaceModule::NameOfPort(portA));
        QCOMPARE(mb->Name(), TWorkspaceModule::NameOfPort(portB));
        QVERIFY(w.Tile(1)->findChild<QLabel *>(QStringLiteral("lbl_TileName"))->text().endsWith(mb->Name()));

        // Record on both (Ctrl+R on each tile), stop both.
        QTest::keyClick(&w, Qt::Key_1);
        QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_2);
        QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(ma->Session().IsRecording() && mb->Session().IsRecording());
        QTest::qWait(1500);
        QTest::keyClick(&w, Qt::Key_1);
        QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_2);
        QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!ma->Session().IsRecording() && !mb->Session().IsRecording());

        const QStringList files =
            photos.entryList({QStringLiteral("MLX_REC_*.kvc")}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 2);
        struct TCase {
            TWorkspaceModule *module;
            int key;
            double celsius;
        };
        for (const TCase &c : {TCase{ma, Qt::Key_1, 20}, TCase{mb, Qt::Key_2, 60}}) {
            const QString prefix = QStringLiteral("MLX_REC_%1_").arg(c.module->Name());
            const QStringList mine = files.filter(QRegularExpression(
                QStringLiteral("^%1[0-9]{14}\\.kvc$").arg(QRegularExpression::escape(prefix))));
            QVERIFY2(mine.size() == 1,
                     qPrintable(prefix + QStringLiteral(" among ") + files.join(QLatin1Char(' '))));
            const QString path = photos.filePath(mine[0]);
            TCaptureReader reader;
            QVERIFY(reader.Open(path.toStdString(), &error));
            TCaptureChunk chunk;
            while (reader.Next(chunk)) {
            }
            QVERIFY2(reader.Status().Sound(), reader.Status().Text().c_str());
            QVERIFY2(reader.Status().chunksRead >= 5,
                     qPrintable(QString::number(reader.Status().chunksRead)));

            // Played in its own module: every picture shows its scene.
            QTest::keyClick(&w, Qt::Key(c.key));
            w.SetOpenFileChooser([path] { return path; });
            QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
            TModuleSession &session = c.module->Session();
            QVERIFY(session.PlaybackOpen());
            const uint64_t before = c.module->Image().GetPublished()->FrameNumber;
            std::vector<double> averages;
            uint64_t seen = before;
            QVERIFY(PumpUntil(
                [&] {
                    const auto shown = c.module->Image().GetPublished();
                    if (shown && shown->FrameNumber != seen) {
                        seen = shown->FrameNumber;
                        averages.push_back(shown->TemperatureAvg);
                    }
                    return session.Player().AtEnd() && !session.Player().IsPlaying() &&
                           session.Intake().IsIdle();
                },
                10000));
            QVERIFY2(averages.size() >= 3, qPrintable(QString::number(averages.size())));
            for (size_t i = 0; i < averages.size(); ++i)
                QVERIFY2(std::abs(averages[i] - c.celsius) < 6,
                         qPrintable(
                             QStringLiteral("%1: picture %2 at %3 °C").arg(prefix).arg(i).arg(averages[i])));
        }
        a.Stop();
        b.Stop();
    }

    // Regions drawn on a tile (drag a box, Shift-drag a line, Ctrl-click a spot) go to
    // its module alone, at the module's picture pixels whatever the tile's size; its
    // analysis window lists them, the other module's regions stay as they were; a
    // click selects one and Delete removes it.
    void regionsDrawnOnATile() {
        TPtySimulator a(UniformModule(25, 21)), b(UniformModule(25, 22));
        std::string error;
        QVERIFY2(a.Start(&error), error.c_str());
        QVERIFY2(b.Start(&error), error.c_str());
        TForm_Workspace w(SettingsFile("regions.ini"), false);
        w.resize(1280, 720);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TStartOptions options;
        options.Workspace = true;
        options.Port = QString::fromStdString(a.DevicePath());
        options.MorePorts << QString::fromStdString(b.DevicePath());
        options.Connect = true;
        QVERIFY(ApplyWorkspaceStartOptions(w, options).isEmpty());
        QCOMPARE(w.ModuleCount(), 2);
        QVERIFY(PumpUntil(
            [&] {
                return !w.Tile(0)->Picture()->Picture().isNull() && !w.Tile(1)->Picture()->Picture().isNull();
            },
            10000));
        TAnalysis &first = w.Module(0)->Analysis();
        TAnalysis &second = w.Module(1)->Analysis();
        first.AddRegion(RK_Spot, {10, 10}, {10, 10});  // the first module's own, before
        QTest::keyClick(&w, Qt::Key_2);
        QCOMPARE(w.ActiveIndex(), 1);

        // At a fraction of the picture shown in the tile: the module's pixel there.
        TBigPicture *picture = w.Tile(1)->Picture();
        const auto at = [&](double fx, double fy) {
            const QRect r = picture->PictureRect();
            return QPoint(r.x() + int(fx * r.width()), r.y() + int(fy * r.height()));
        };
        const auto pixel = [](double fx, double fy) { return TRegionPoint{int(fx * 512), int(fy * 384)}; };
        const auto near = [](TRegionPoint p, TRegionPoint q) {
            return qAbs(p.x - q.x) <= 2 && qAbs(p.y - q.y) <= 2;
        };
        struct TGesture {
            Qt::KeyboardModifiers modifiers;
            double x0, y0, x1, y1;
            TRegionKind kind;
        };
        const TGesture gestures[] = {
            {Qt::NoModifier, 0.25, 0.30, 0.60, 0.70, RK_Box},
            {Qt::ShiftModifier, 0.10, 0.90, 0.90, 0.15, RK_Line},
            {Qt::ControlModifier, 0.75, 0.20, 0.75, 0.20, RK_Spot},
        };
        int count = 0;
        for (const TGesture &g : gestures) {
            QTest::mousePress(picture, Qt::LeftButton, g.modifiers, at(g.x0, g.y0));
            QTest::mouseMove(picture, at((g.x0 + g.x1) / 2, (g.y0 + g.y1) / 2));
            QTest::mouseMove(picture, at(g.x1, g.y1));
            QTest::mouseRelease(picture, Qt::LeftButton, g.modifiers, at(g.x1, g.y1));
            ++count;
            QCOMPARE(second.RegionCount(), count);
            const std::optional<TRegion> &r = second.Region(count - 1);
            QVERIFY(r.has_value());
            QCOMPARE(int(r->Kind), int(g.kind));
            QVERIFY2(
                near(r->A, pixel(g.x0, g.y0)) && near(r->B, pixel(g.x1, g.y1)),
                qPrintable(QStringLiteral("%1,%2 - %3,%4").arg(r->A.x).arg(r->A.y).arg(r->B.x).arg(r->B.y)));
        }
        // A click (no drag) draws nothing; one off the picture neither.
        QTest::mouseClick(picture, Qt::LeftButton, {}, at(0.05, 0.05));
        QTest::mouseClick(picture, Qt::LeftButton, {}, picture->PictureRect().topLeft() - QPoint(3, 3));
        QCOMPARE(second.RegionCount(), 3);
        QCOMPARE(first.RegionCount(), 1);
        QVERIFY(first.HasRegion(0) && first.Region(0)->Kind == RK_Spot);

        // The docks' analysis shows them, measured on the module's frames.
        QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        auto *window = w.Module(1)->Form().findChild<QWidget *>(QStringLiteral("Form_Analysis"));
        QVERIFY(window && window->isVisible());
        auto *table = ChildNamed<QTableWidget>(window, "tbl_Regions");
        QVERIFY(PumpUntil([&] { return table->rowCount() == 3 && second.Stats(0).Valid; }, 5000));
        QVERIFY(qAbs(second.Stats(0).Average - 25) < 6);
        window->close();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        // A click on the box selects it, Delete removes it; the first module keeps its spot.
        QTest::mouseClick(picture, Qt::LeftButton, {}, at(0.40, 0.50));
        QCOMPARE(second.Selected(), 0);
        QTest::keyClick(&w, Qt::Key_Delete);
        QCOMPARE(second.RegionCount(), 2);
        QVERIFY(!second.HasRegion(0));
        QCOMPARE(first.RegionCount(), 1);

        // A drag on the other tile makes it the active one and draws there.
        TBigPicture *other = w.Tile(0)->Picture();
        const QRect r0 = other->PictureRect();
        QTest::mousePress(other, Qt::LeftButton, {}, r0.topLeft() + QPoint(r0.width() / 4, r0.height() / 4));
        QTest::mouseMove(other, r0.center());
        QTest::mouseRelease(other, Qt::LeftButton, {}, r0.center());
        QCOMPARE(w.ActiveIndex(), 0);
        QCOMPARE(first.RegionCount(), 2);
        QCOMPARE(second.RegionCount(), 2);
        a.Stop();
        b.Stop();
    }

    // Each picture is drawn once, composed at the size its tile shows it: the tile
    // draws it as it is, nothing is drawn into the module's hidden form, a resized
    // tile gets its picture at the new size at once; regions and markers are in it;
    // the big view shows the same picture and a snapshot is still saved.
    void tilePictureComposedAtItsSize() {
        TPtySimulator sim(Module(3));
        std::string error;
        QVERIFY2(sim.Start(&error), error.c_str());
        QTemporaryDir program;
        QVERIFY(QDir(program.path()).mkpath(QStringLiteral("Photos")));
        TForm_Workspace w(SettingsFile("compose.ini"), false);
        w.resize(1280, 720);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TWorkspaceModule *m = w.AddModule(QString::fromStdString(sim.DevicePath()));
        w.CloseModule(0);
        m->Form().SetApplicationPathStr(program.path() + QLatin1Char('/'));
        w.activateWindow();  // the keys reach it on a real display too
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_K, Qt::ControlModifier);
        const auto frameNumber = [&] {
            const auto p = m->Image().GetPublished();
            return p ? p->FrameNumber : 0;
        };
        QVERIFY(PumpUntil([&] { return frameNumber() >= 2; }, 10000));
        auto *hidden = ChildNamed<TPictureBox>(&m->Form(), "Image1");
        const qint64 hiddenKey = hidden->Picture().cacheKey();
        TBigPicture *picture = w.Tile(0)->Picture();
        const auto drawnAsItIs = [&] {
            const QSizeF device = QSizeF(picture->PictureRect().size()) * picture->devicePixelRatioF();
            const QSize has = picture->Picture().size();
            return qAbs(device.width() - has.width()) <= 2 && qAbs(device.height() - has.height()) <= 2;
        };
        const uint64_t first = frameNumber();
        QVERIFY(PumpUntil([&] { return frameNumber() >= first + 3; }, 5000));
        QTest::qWait(50);
        QCOMPARE(hidden->Picture().cacheKey(), hiddenKey);
        QVERIFY2(drawnAsItIs(), qPrintable(QStringLiteral("%1 x %2 in %3 x %4")
                                               .arg(picture->Picture().width())
                                               .arg(picture->Picture().height())
                                               .arg(picture->PictureRect().width())
                                               .arg(picture->PictureRect().height())));

        // Larger: composed again at once, without waiting for the next frame.
        const QSize before = picture->Picture().size();
        w.resize(1600, 1000);
        QVERIFY(
            PumpUntil([&] { return picture->Picture().width() > before.width() && drawnAsItIs(); }, 2000));

        // A region and the markers are drawn into it.
        const QImage plain = picture->Picture();
        QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier);
        m->Analysis().AddRegion(RK_Box, {100, 100}, {300, 250});
        QVERIFY(PumpUntil(
            [&] { return picture->Picture().size() == plain.size() && picture->Picture() != plain; }, 2000));

        // Painted straight into the window's pixels: the picture and its marks as the
        // image of it has them.
        {
            const int before = picture->PaintedInPlace();
            picture->repaint();
            QCOMPARE(picture->PaintedInPlace(), before + 1);
            QBackingStore *store = picture->window()->backingStore();
            QVERIFY(store && store->paintDevice()->devType() == QInternal::Image);
            const QImage window = *static_cast<QImage *>(store->paintDevice());
            const QPoint at = picture->mapTo(picture->window(), picture->PictureRect().topLeft()) *
                              picture->devicePixelRatio();
            QImage painted =
                window.copy(QRect(at, picture->Picture().size())).convertToFormat(QImage::Format_RGB32);
            painted.setDevicePixelRatio(picture->Picture().devicePixelRatio());
            QCOMPARE(painted, picture->Picture());
            // A repaint of part of it is drawn from the image (nothing written outside it).
            picture->repaint(picture->PictureRect().adjusted(10, 10, -10, -10));
            QCOMPARE(picture->PaintedInPlace(), before + 1);
        }

        // The big view shows what the tile shows.
        QTest::keyClick(&w, Qt::Key_F11);
        auto *big = m->Form().findChild<QWidget *>(QStringLiteral("Form_BigView"));
        QVERIFY(big && big->isVisible());
        auto *bigPicture = ChildNamed<TBigPicture>(big, "img_BigView");
        QVERIFY(PumpUntil([&] { return bigPicture->Picture() == picture->Picture(); }, 3000));
        big->close();
        QCOMPARE(hidden->Picture().cacheKey(), hiddenKey);

        // A snapshot (Ctrl+S) is saved as before.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        const QDir photos(program.filePath(QStringLiteral("Photos")));
        QVERIFY(PumpUntil([&] { return !photos.entryList(QDir::Files).isEmpty(); }, 3000));
        sim.Stop();
    }

    // Palette, range, emissivity, markers, regions, alarm, the docks and the recent
    // files are there again after a restart; a damaged file is set aside with a notice
    // and the defaults load; "Restore defaults" forgets them.
    void settingsSurviveARestart() {
        const QString file = SettingsFile("restart.ini");
        int defaultPalette = -1;
        {
            TForm_Workspace w(file);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            TWorkspaceModule *m = w.ActiveModule();
            defaultPalette = PaletteOf(m)->currentIndex();
            QTest::keyClick(&w, Qt::Key_BracketRight, Qt::ControlModifier);  // next palette
            QTest::keyClick(&w, Qt::Key_BracketRight, Qt::ControlModifier);
            QCOMPARE(PaletteOf(m)->currentIndex(), defaultPalette + 2);
            TypeInto(m->Control<QLineEdit>("edt_Emissivity"), QStringLiteral("0.87"));
            QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier);  // markers
            QVERIFY(m->Control<QCheckBox>("chk_ShowTarget")->isChecked());
            QTest::keyClick(&w, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);  // automatic range
            QVERIFY(m->Control<QCheckBox>("chk_Temperature_UpLowAuto")->isChecked());
            m->Analysis().AddRegion(RK_Box, {100, 100}, {200, 180});
            const int ellipse = m->Analysis().AddRegion(RK_Ellipse, {300, 50}, {380, 120});
            m->Analysis().SetRegionSurface(ellipse, 0.7, 31.5);
            m->Analysis().AddPolygon({{10, 300}, {120, 310}, {60, 383}, {20, 350}});
            m->Analysis().SetAlarm(true, 55.5, TAnalysis::kAlarmFrameMax);
            w.Dock(WP_Photos)->close();
            w.AddRecentFile(fDir.filePath(QStringLiteral("MLX_REC_1.kvc")));
        }
        QVERIFY(QFile::exists(file));
        {
            TForm_Workspace w(file);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(w.SettingsNotice().isEmpty());
            TWorkspaceModule *m = w.ActiveModule();
            QCOMPARE(PaletteOf(m)->currentIndex(), defaultPalette + 2);
            QCOMPARE(m->Control<QLineEdit>("edt_Emissivity")->text(), QStringLiteral("0.87"));
            QVERIFY(m->Control<QCheckBox>("chk_ShowTarget")->isChecked());
            QVERIFY(m->Control<QCheckBox>("chk_Temperature_UpLowAuto")->isChecked());
            // The ellipse and the polygon, shape, name and surface, in their slots.
            QCOMPARE(m->Analysis().RegionCount(), 3);
            const TRegion &ellipse = *m->Analysis().Region(1);
            QCOMPARE(ellipse.Kind, RK_Ellipse);
            QCOMPARE(ellipse.A, (TRegionPoint{300, 50}));
            QCOMPARE(ellipse.B, (TRegionPoint{380, 120}));
            QCOMPARE(ellipse.Emissivity, std::optional<double>(0.7));
            QCOMPARE(ellipse.Reflected, std::optional<double>(31.5));
            const TRegion &polygon = *m->Analysis().Region(2);
            QCOMPARE(polygon.Kind, RK_Polygon);
            QVERIFY(
                (polygon.Points == std::vector<TRegionPoint>{{10, 300}, {120, 310}, {60, 383}, {20, 350}}));
            QCOMPARE(polygon.A, (TRegionPoint{10, 300}));
            QCOMPARE(polygon.B, (TRegionPoint{120, 383}));
            QCOMPARE(m->Analysis().RegionName(2), QStringLiteral("R3"));
            QVERIFY(m->Analysis().AlarmOn());
            QCOMPARE(m->Analysis().AlarmThreshold(), 55.5);
            QVERIFY(!w.Dock(WP_Photos)->isVisible());
            QCOMPARE(w.RecentFiles().size(), 1);

            // Restore defaults: everything as at first start, the file forgotten.
            QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
            QCOMPARE(PaletteOf(m)->currentIndex(), defaultPalette);
            QVERIFY(!m->Control<QCheckBox>("chk_ShowTarget")->isChecked());
            QCOMPARE(m->Analysis().RegionCount(), 0);
            QVERIFY(w.Dock(WP_Photos)->isVisible());
            QVERIFY(w.RecentFiles().isEmpty());
        }
    }

    void damagedSettingsAreSetAside_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe garbage \x01\x02\n[[[\n=\n", 22);
        QTest::newRow("not ours") << QByteArray("[General]\nfoo=bar\n");
        QTest::newRow("bad values") << QByteArray(
            "[Workspace]\nFormat=1\ngeometry=@ByteArray(xx)\nstate=12\n"
            "active=99\nmodules\\size=1\nmodules\\1\\port=SIMBAD\nmodules\\1\\baud=x\n"
            "[Module_SIMBAD]\ndisplay\\cbb_GrayColor_SubMeth=999\n"
            "display\\edt_Emissivity=abc\nregions\\size=3\n"
            "regions\\1\\slot=3\nregions\\1\\kind=7\n"
            "regions\\1\\points=1,2,3\n"
            "regions\\2\\slot=4\nregions\\2\\kind=4\nregions\\2\\points=1,2,3,4,5\n"
            "regions\\3\\slot=5\nregions\\3\\kind=4\nregions\\3\\points=1,1,600,1,5,5\n"
            "alarm\\threshold=nan\n");
    }
    void damagedSettingsAreSetAside() {
        QFETCH(QByteArray, contents);
        const QString file = SettingsFile("damaged.ini");
        QDir(fDir.path()).removeRecursively();
        QDir().mkpath(fDir.path());
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        const bool ours = contents.startsWith("[Workspace]");
        TForm_Workspace w(file);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.ModuleCount(), 1);
        TWorkspaceModule *m = w.ActiveModule();
        QCOMPARE(PaletteOf(m)->currentIndex(), 1);
        QCOMPARE(m->Control<QLineEdit>("edt_Emissivity")->text(), QStringLiteral("0.95"));
        QCOMPARE(m->Analysis().RegionCount(), 0);
        const QStringList aside = QDir(fDir.path()).entryList({QStringLiteral("damaged.ini.damaged-*")});
        if (ours) {
            // Readable, with values out of range: each one left out, nothing set aside.
            QVERIFY(w.SettingsNotice().isEmpty());
            QVERIFY(aside.isEmpty());
        } else {
            QVERIFY(w.SettingsNotice().contains(QStringLiteral("damaged")));
            QCOMPARE(aside.size(), 1);
            QVERIFY(w.statusBar()->currentMessage().contains(QStringLiteral("damaged")));
        }
    }

    // korvale --workspace --port A --port B --connect: two live tiles; the active
    // tile's palette changes leave the other's alone; keys 1-9, Enter and Esc; closing
    // a tile closes its link only.
    void twoModulesSideBySide() {
        TPtySimulator a(Module(3)), b(Module(3));  // 8 Hz each
        std::string error;
        QVERIFY2(a.Start(&error), error.c_str());
        QVERIFY2(b.Start(&error), error.c_str());
        TForm_Workspace w(SettingsFile("two.ini"), false);
        w.resize(1280, 720);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TStartOptions options;
        options.Workspace = true;
        options.Port = QString::fromStdString(a.DevicePath());
        options.MorePorts << QString::fromStdString(b.DevicePath());
        options.Connect = true;
        QVERIFY(ApplyWorkspaceStartOptions(w, options).isEmpty());
        QCOMPARE(w.ModuleCount(), 2);
        // Named in the order added (tile_1 was the start's own, closed for the ports).
        QCOMPARE(w.Tile(0)->objectName(), QStringLiteral("tile_2"));
        QCOMPARE(w.Tile(1)->objectName(), QStringLiteral("tile_3"));
        QCOMPARE(w.Tile(0)->Picture()->objectName(), QStringLiteral("img_WorkspacePicture"));
        // Each named after its port, both the same kind of device: told apart.
        QCOMPARE(w.Module(0)->Name(), TWorkspaceModule::NameOfPort(options.Port));
        QVERIFY(w.Module(1)->Name() != w.Module(0)->Name());
        QVERIFY(PumpUntil([&] { return w.Module(0)->Connected() && w.Module(1)->Connected(); }, 5000));
        QVERIFY(PumpUntil(
            [&] {
                return w.Tile(0)->StateText() == QStringLiteral("live") &&
                       w.Tile(1)->StateText() == QStringLiteral("live") &&
                       !w.Tile(0)->Picture()->Picture().isNull() &&
                       !w.Tile(1)->Picture()->Picture().isNull() &&
                       w.Module(0)->Image().GetPublished() != nullptr &&
                       w.Module(1)->Image().GetPublished() != nullptr;
            },
            10000));
        QVERIFY(a.ClientConnected());
        QVERIFY(b.ClientConnected());
        // Side by side: 2 x 1.
        QVERIFY(w.Tile(0)->geometry().right() < w.Tile(1)->geometry().left());

        // Key 2: the second tile is active, and the docks hold its controls.
        QTest::keyClick(&w, Qt::Key_2);
        QCOMPARE(w.ActiveIndex(), 1);
        QVERIFY(w.Tile(1)->IsActive() && !w.Tile(0)->IsActive());
        QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("cbb_GrayColor_SubMeth")), PaletteOf(w.Module(1)));
        const int before0 = PaletteOf(w.Module(0))->currentIndex();
        const int before1 = PaletteOf(w.Module(1))->currentIndex();
        const QImage legend0 = w.Module(0)->Content().LegendBar;
        const QImage legend1 = w.Module(1)->Content().LegendBar;
        QCOMPARE(legend0, legend1);
        QTest::keyClick(&w, Qt::Key_BracketRight, Qt::ControlModifier);
        QCOMPARE(PaletteOf(w.Module(1))->currentIndex(), before1 + 1);
        QCOMPARE(PaletteOf(w.Module(0))->currentIndex(), before0);
        // Its legend (and pictures) in the new palette, in its tile; the other's as they were.
        QVERIFY(PumpUntil([&] { return w.Module(1)->Content().LegendBar != legend1; }, 5000));
        QTest::qWait(300);
        QCOMPARE(w.Module(0)->Content().LegendBar, legend0);
        QVERIFY(PumpUntil(
            [&] { return w.Tile(1)->Legend()->grab().toImage() != w.Tile(0)->Legend()->grab().toImage(); },
            5000));

        // A click on the first tile's picture makes it active; Enter shows it alone,
        // Esc brings the grid back; a double-click on the second shows that alone.
        QTest::mouseClick(w.Tile(0)->Picture(), Qt::LeftButton, {}, w.Tile(0)->Picture()->rect().center());
        QCOMPARE(w.ActiveIndex(), 0);
        QTest::keyClick(&w, Qt::Key_Return);
        QCOMPARE(w.AloneIndex(), 0);
        QTest::qWait(20);
        QVERIFY(w.Tile(0)->isVisible() && !w.Tile(1)->isVisible());
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(w.AloneIndex(), -1);
        QTest::qWait(20);
        QVERIFY(w.Tile(0)->isVisible() && w.Tile(1)->isVisible());
        QTest::mouseDClick(w.Tile(1)->Picture(), Qt::LeftButton, {}, w.Tile(1)->Picture()->rect().center());
        QCOMPARE(w.AloneIndex(), 1);
        QCOMPARE(w.ActiveIndex(), 1);
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(w.AloneIndex(), -1);
        // A key past the last tile changes nothing.
        QTest::keyClick(&w, Qt::Key_5);
        QCOMPARE(w.ActiveIndex(), 1);

        // Closing the second tile closes its link only.
        TWorkspaceModule *first = w.Module(0);
        QTest::mouseClick(ChildNamed<QToolButton>(w.Tile(1), "btn_CloseTile"), Qt::LeftButton);
        QCOMPARE(w.ModuleCount(), 1);
        QCOMPARE(w.Module(0), first);
        QVERIFY(PumpUntil([&] { return !b.ClientConnected(); }, 3000));
        QVERIFY(first->Connected());
        QVERIFY(a.ClientConnected());
        const uint64_t frames = first->Image().GetPublished()->FrameNumber;
        QVERIFY(PumpUntil([&] { return first->Image().GetPublished()->FrameNumber > frames + 2; }, 5000));
        a.Stop();
        b.Stop();
    }

    // The README's pictures, when asked for.
    void pictures() {
        const QString dir = qEnvironmentVariable("KORVALE_WORKSPACE_SHOTS");
        if (dir.isEmpty())
            QSKIP("KORVALE_WORKSPACE_SHOTS not set");
        std::vector<std::unique_ptr<TPtySimulator>> sims;
        TForm_Workspace w(SettingsFile("shots.ini"), false);
        w.resize(1280, 720);
        w.ResetLayout();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TStartOptions options;
        options.Workspace = true;
        options.Connect = true;
        for (int i = 0; i < 4; ++i) {
            sims.push_back(std::make_unique<TPtySimulator>(Module(3)));
            std::string error;
            QVERIFY2(sims.back()->Start(&error), error.c_str());
            (i == 0 ? options.Port : (options.MorePorts << QString()).last()) =
                QString::fromStdString(sims.back()->DevicePath());
        }
        TStartOptions one = options;
        one.MorePorts.clear();
        QVERIFY(ApplyWorkspaceStartOptions(w, one).isEmpty());
        QVERIFY(PumpUntil([&] { return w.Tile(0)->StateText() == QStringLiteral("live"); }, 10000));
        QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier);
        QTest::qWait(1500);
        QVERIFY(w.grab().save(QDir(dir).filePath(QStringLiteral("workspace-1.png"))));
        for (const QString &port : options.MorePorts)
            QTest::mouseClick(w.AddModule(port)->Control<QPushButton>("btn_Connect"), Qt::LeftButton);
        QVERIFY(PumpUntil(
            [&] {
                for (int i = 0; i < w.ModuleCount(); ++i)
                    if (w.Tile(i)->StateText() != QStringLiteral("live"))
                        return false;
                return w.ModuleCount() == 4;
            },
            10000));
        for (int i = 1; i <= 4; ++i) {
            QTest::keyClick(&w, Qt::Key(Qt::Key_0 + i));
            for (int k = 0; k < i; ++k)
                QTest::keyClick(&w, Qt::Key_BracketRight, Qt::ControlModifier);
        }
        QTest::keyClick(&w, Qt::Key_1);
        QTest::qWait(1500);
        QVERIFY(w.grab().save(QDir(dir).filePath(QStringLiteral("workspace-4.png"))));
    }
};

QTEST_MAIN(TstWorkspace)
#include "WorkspaceTest.moc"
