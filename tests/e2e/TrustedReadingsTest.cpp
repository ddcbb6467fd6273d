// The window against the korvale-sim program, as a thermographer uses it: a box
// over the emissive scene's patch reads the patch's temperature with the patch's
// emissivity and far too low with the window's; the Sensor tab finds a stuck and a
// noisy pixel the module was started with, and on the moving room those alone.
// Prints what it read.

#include "analysis/SensorHealth.h"
#include "e2e/LinkTestKit.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/analysis/Analysis.h"
#include "ui/analysis/Form_Analysis.h"
#include "ui/widgets/PictureBox.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

constexpr int kSlowMs = 15000;  // a loaded machine under the sanitizers

// With KORVALE_SHOT_DIR set: the main window's picture and the analysis window side
// by side, as a PNG for the documentation.
void Shot(TWindowUnderTest &form, const char *name) {
    const QByteArray dir = qgetenv("KORVALE_SHOT_DIR");
    if (dir.isEmpty())
        return;
    const QImage picture = form.Image1->Picture();
    const QImage window = form.Form().AnalysisWindow()->grab().toImage();
    QImage both(picture.width() + 8 + window.width(), std::max(picture.height(), window.height()),
                QImage::Format_RGB32);
    both.fill(QColor(255, 255, 255));
    QPainter p(&both);
    p.drawImage(0, 0, picture);
    p.drawImage(picture.width() + 8, 0, window);
    p.end();
    both.save(QString::fromUtf8(dir) + QLatin1Char('/') + QString::fromLatin1(name));
}

uint64_t Published(TWindowUnderTest &form) {
    const auto frame = form.Image().GetPublished();
    return frame ? frame->FrameNumber : 0;
}

// Waits for `n` more frames shown.
bool Frames(TWindowUnderTest &form, int n) {
    const uint64_t start = Published(form);
    return PumpUntil([&] { return Published(form) >= start + uint64_t(n); }, kSlowMs);
}

}  // namespace

class TstTrustedReadings : public QObject {
    Q_OBJECT

    QTemporaryDir fDir;
    std::unique_ptr<TWindowUnderTest> fForm;
    QProcess fSim;

    void Live(const QStringList &options) {
        const QString link = fDir.filePath(QStringLiteral("ttyTRUST"));
        QVERIFY(StartSimProgram(fSim, QStringLiteral(KORVALE_SIM_EXE), link, options, kSlowMs));
        fForm = MakeShownForm();
        fForm->Form().showNormal();
        QVERIFY(ConnectWindow(*fForm, link, true));
        QVERIFY(PumpUntil([&] { return fForm->Session().CalibrationReceived(); }, kSlowMs));
        QVERIFY(Frames(*fForm, 4));
        QTest::mouseClick(fForm->Form().findChild<QPushButton *>(QStringLiteral("btn_Analysis")),
                          Qt::LeftButton);
        QVERIFY(fForm->Form().AnalysisWindow());
    }
    template <class W>
    W *InWindow(const char *name) {
        W *w = fForm->Form().AnalysisWindow()->findChild<W *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    void TypeEmissivity(const QString &text) {
        QLineEdit *e = InWindow<QLineEdit>("edt_RegionEmissivity");
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }

private slots:
    void initTestCase() { QVERIFY(fDir.isValid()); }
    void cleanup() {
        if (fForm)
            DisconnectWindow(*fForm);
        fForm.reset();
        fSim.terminate();
        fSim.waitForFinished(kSlowMs);
    }

    void boxOverThePatchReadsTrueAtItsEmissivity() {
        Live({QStringLiteral("--scene"), QStringLiteral("emissive:25,80,0.7"), QStringLiteral("--noise"),
              QStringLiteral("0")});
        TAnalysis &analysis = fForm->Form().Analysis();
        // Over the patch: sensor rows 8..15, columns 12..19, sample to sample inside it.
        QTest::mousePress(fForm->Image1, Qt::LeftButton, {}, QPoint(16 * 13 + 9, 16 * 9 + 9));
        QTest::mouseMove(fForm->Image1, QPoint(16 * 18 + 9, 16 * 14 + 9));
        QTest::mouseRelease(fForm->Image1, Qt::LeftButton, {}, QPoint(16 * 18 + 9, 16 * 14 + 9));
        QCOMPARE(analysis.RegionCount(), 1);
        TypeEmissivity(QStringLiteral("0.7"));
        QVERIFY(Frames(*fForm, 3));
        const TRegionStats right = analysis.Stats(0);
        TypeEmissivity(QStringLiteral("0.95"));
        QVERIFY(Frames(*fForm, 3));
        const TRegionStats wrong = analysis.Stats(0);
        TypeEmissivity(QStringLiteral("0.7"));
        // A spot on the patch's edge: below the measurable size, and marked so.
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, Qt::ControlModifier,
                          QPoint(16 * 19 + 9, 16 * 11 + 9));
        QVERIFY(Frames(*fForm, 3));
        fForm->Form().AnalysisWindow()->resize(1000, 700);
        fForm->Form().AnalysisWindow()->Refresh();
        Shot(*fForm, "trust-regions.png");
        std::printf("box over the patch: emissivity 0.70 average %.2f max %.2f; emissivity 0.95 average %.2f "
                    "max %.2f\n",
                    right.Average, right.Max, wrong.Average, wrong.Max);
        QVERIFY(std::abs(right.Average - 80.0) <= 0.5 && std::abs(right.Max - 80.0) <= 0.5);
        QVERIFY(wrong.Average < 70.0 && wrong.Max < 70.0);
        QVERIFY(!right.BelowMeasurableSize);
    }

    void sensorTabShowsTheStuckAndTheNoisyPixel() {
        // The module's own noise (0.1 °C) keeps the other pixels moving: a pixel counts
        // as stuck only while the others move.
        Live({QStringLiteral("--scene"), QStringLiteral("emissive:25,80,0.7"),
              QStringLiteral("--stuck-pixel"), QStringLiteral("10,20"), QStringLiteral("--noisy-pixel"),
              QStringLiteral("5,5,2")});
        InWindow<QTabWidget>("tab_Analysis")->setCurrentWidget(InWindow<QWidget>("tab_Sensor"));
        QLabel *stuck = InWindow<QLabel>("lbl_StuckPixels");
        QLabel *noisy = InWindow<QLabel>("lbl_NoisyPixels");
        const bool found = PumpUntil(
            [&] {
                return stuck->text().startsWith(QStringLiteral("Stuck pixels: 1 ")) &&
                       noisy->text().contains(QStringLiteral("(5, 5)"));
            },
            20000);
        std::printf("%s | %s | %s | %s | %s\n", qPrintable(stuck->text()), qPrintable(noisy->text()),
                    qPrintable(InWindow<QLabel>("lbl_NETD")->text()),
                    qPrintable(InWindow<QLabel>("lbl_SubpageOffset")->text()),
                    qPrintable(InWindow<QLabel>("lbl_SensorFps")->text()));
        QVERIFY(found);
        QVERIFY(stuck->text().contains(QStringLiteral("(10, 20)")));
        fForm->Form().AnalysisWindow()->resize(1000, 560);
        QTest::qWait(600);
        Shot(*fForm, "trust-sensor.png");
    }

    void sensorTabOnTheMovingRoomListsOnlyTheInjectedFaults() {
        // The default scene: a person walking across the room. Its moving edges are not
        // noise; the stuck and the noisy pixel are found, and nothing else, however
        // many frames the window's tick skips.
        Live({QStringLiteral("--stuck-pixel"), QStringLiteral("10,20"), QStringLiteral("--noisy-pixel"),
              QStringLiteral("5,5,2")});
        InWindow<QTabWidget>("tab_Analysis")->setCurrentWidget(InWindow<QWidget>("tab_Sensor"));
        QLabel *stuck = InWindow<QLabel>("lbl_StuckPixels");
        QLabel *noisy = InWindow<QLabel>("lbl_NoisyPixels");
        const QString stuckText = QStringLiteral("Stuck pixels: 1  (10, 20)");
        const QString noisyText = QStringLiteral("Noisy pixels: 1  (5, 5)");
        const bool found =
            PumpUntil([&] { return stuck->text() == stuckText && noisy->text() == noisyText; }, 20000);
        const TSensorHealthReport first = fForm->Form().Analysis().Health().Report();
        std::printf(
            "%s | %s | %s | frames taken %llu, subpage memories read %llu\n", qPrintable(stuck->text()),
            qPrintable(noisy->text()), qPrintable(InWindow<QLabel>("lbl_NETD")->text()),
            static_cast<unsigned long long>(first.Frames), static_cast<unsigned long long>(first.Readings));
        QVERIFY(found);
        // And it stays so over the next refreshes.
        for (int k = 0; k < 6; ++k) {
            QTest::qWait(500);
            QCOMPARE(stuck->text(), stuckText);
            QCOMPARE(noisy->text(), noisyText);
        }
    }
};

QTEST_MAIN(TstTrustedReadings)
#include "TrustedReadingsTest.moc"
