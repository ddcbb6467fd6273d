// The "Sensor" tab of the analysis window and the monitoring service on the same
// stream of the virtual module: the window hands the health the frames it shows
// (a late tick skips some), the service every frame; both show the same figures,
// and both say when the scene moves too much for the noise to be judged.

#include "ui/analysis/SensorTab.h"

#include "analysis/HealthStream.h"
#include "analysis/SensorHealth.h"
#include "monitor/http/Metrics.h"
#include "monitor/mqtt/MonitorJson.h"
#include "ui/analysis/Analysis.h"
#include "ui/support/TextCatalogue.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QTest>

#include <cmath>

namespace {

constexpr int32_t kEnglish = 1, kChinese = 0;

// What the service publishes of its health: the state's "sensor" object, made as the
// service makes it from the figures of its report.
QJsonObject ServiceSensor(const TSensorHealth &health) {
    TStateExtras extras;
    extras.Sensor = SensorFigures(health.Report());
    return QJsonDocument::fromJson(StateJson(TModuleReading{}, extras)).object()["sensor"].toObject();
}

QString Text(const QWidget &tab, const char *name) {
    const auto *label = tab.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(no %1)").arg(QString::fromLatin1(name));
}

}  // namespace

class TstSensorTab : public QObject {
    Q_OBJECT

    // Feeds `stream` to the window's analysis (only the frames k with k % period <
    // taken, as a window whose tick comes late) and to the service's health (every
    // frame), up to the last frame the window takes; refreshes the tab.
    static void Feed(const std::vector<THealthStreamFrame> &stream, TAnalysis &window, int period, int taken,
                     TSensorHealth &service, TSensorTab &tab) {
        size_t end = stream.size();
        while (end > 0 && int(end - 1) % period >= taken)
            --end;
        for (size_t k = 0; k < end; ++k) {
            if (int(k) % period < taken)
                window.FrameShown(*stream[k].Frame, stream[k].Seconds);
            service.AddFrame(*stream[k].Frame, stream[k].Seconds);
        }
        tab.Refresh(true);
    }

private slots:
    void windowAndServiceShowTheSameFiguresOfTheSameStream() {
        // The default moving room at 8 Hz with a stuck and a noisy pixel.
        const auto stream = RecordHealthStream({"--stuck-pixel", "10,20", "--noisy-pixel", "5,5,2"}, 40);
        struct Taking {
            int period, taken;
        };
        for (const Taking t : {Taking{1, 1}, Taking{2, 1}, Taking{3, 2}}) {
            TAnalysis analysis;
            TSensorTab tab(analysis, kEnglish);
            TSensorHealth service;
            Feed(stream, analysis, t.period, t.taken, service, tab);
            const QString what = QStringLiteral("window taking %1 of %2 frames").arg(t.taken).arg(t.period);

            const TSensorHealthReport w = analysis.Health().Report();
            const TSensorHealthReport s = service.Report();
            QVERIFY2(!w.SceneMoving && !s.SceneMoving, qPrintable(what));
            QCOMPARE(w.NoisyPixels, s.NoisyPixels);
            QCOMPARE(w.StuckPixels, s.StuckPixels);
            QCOMPARE(w.NetdMk, s.NetdMk);
            QCOMPARE(w.SubpageOffsetMk, s.SubpageOffsetMk);

            // What each shows: the tab's texts, the service's state.
            const QJsonObject sensor = ServiceSensor(service);
            QCOMPARE(sensor["scene_moving"].toBool(), false);
            QCOMPARE(sensor["noisy_pixels"].toInt(), 1);
            QCOMPARE(sensor["stuck_pixels"].toInt(), 1);
            QCOMPARE(Text(tab, "lbl_NoisyPixels"), QStringLiteral("Noisy pixels: 1  (5, 5)"));
            QCOMPARE(Text(tab, "lbl_StuckPixels"), QStringLiteral("Stuck pixels: 1  (10, 20)"));
            QCOMPARE(Text(tab, "lbl_NETD"),
                     Tr(TText::NetdText, kEnglish)
                         .arg(QLocale().toString(sensor["netd_mk"].toDouble(), 'f', 0), QStringLiteral("8"))
                         .arg(18));
            QCOMPARE(Text(tab, "lbl_SubpageOffset"),
                     Tr(TText::SubpageOffsetText, kEnglish)
                         .arg(QLocale().toString(sensor["subpage_offset_mk"].toDouble(), 'f', 0)));
        }
    }

    void bothSayWhenTheSceneMovesTooMuch() {
        // The room's person walking sixteen times as fast.
        const auto stream = RecordHealthStream(
            {"--scene", "room:16", "--stuck-pixel", "10,20", "--noisy-pixel", "5,5,2"}, 40);
        for (const int32_t lang : {kEnglish, kChinese}) {
            TAnalysis analysis;
            TSensorTab tab(analysis, lang);
            TSensorHealth service;
            Feed(stream, analysis, 2, 1, service, tab);

            const QJsonObject sensor = ServiceSensor(service);
            QCOMPARE(sensor["scene_moving"].toBool(), true);
            QVERIFY(sensor["netd_mk"].isNull());
            QVERIFY(sensor["noisy_pixels"].isNull());
            QCOMPARE(sensor["stuck_pixels"].toInt(), 1);
            TModuleView view;
            view.Name = "kiln";
            view.Up = true;
            view.Sensor = SensorFigures(service.Report());
            const std::string metrics = PrometheusText({view});
            QVERIFY(metrics.find("korvale_sensor_scene_moving{module=\"kiln\"} 1\n") != std::string::npos);
            QVERIFY(metrics.find("korvale_sensor_netd_millikelvin{") == std::string::npos);
            QVERIFY(metrics.find("korvale_sensor_noisy_pixels{") == std::string::npos);

            QCOMPARE(Text(tab, "lbl_NETD"),
                     Tr(TText::SceneMovingText, lang).arg(QStringLiteral("8")).arg(18));
            QCOMPARE(Text(tab, "lbl_NoisyPixels"),
                     Tr(TText::NoisyPixelsText, lang).arg(Tr(TText::NotJudged, lang)));
            QCOMPARE(Text(tab, "lbl_StuckPixels"),
                     Tr(TText::StuckPixelsText, lang).arg(QStringLiteral("1  (10, 20)")));
        }
        QCOMPARE(Tr(TText::SceneMovingText, kEnglish).arg(QStringLiteral("8")).arg(18),
                 QStringLiteral("Scene moving: noise not judged (8 Hz, 18 bit)"));
        QVERIFY(Tr(TText::SceneMovingText, kChinese) != Tr(TText::SceneMovingText, kEnglish));
    }
};

QTEST_MAIN(TstSensorTab)
#include "SensorTabTest.moc"
