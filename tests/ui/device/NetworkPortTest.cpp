// A module watched over the network from the window: a monitoring service's live.kvc
// typed into the port box connects like a device; pictures arrive, commands are
// refused in the status bar, the service stopping is a lost link with its reason, and
// a refused token is told when connecting.

#include "e2e/LinkTestKit.h"
#include "monitor/MonitorTestSupport.h"
#include "monitor/http/HttpServer.h"
#include "monitor/reading/LiveCapture.h"
#include "monitor/reading/MonitorBoard.h"
#include "pipeline/MLX90640.h"
#include "sim/SimOptions.h"
#include "sim/SimRecord.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/support/StatusTexts.h"
#include "ui/widgets/StatusPanels.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

constexpr int kSlowMs = 8000;
constexpr char kToken[] = "t0ken";

// The service's HTTP server; its module "kiln" plays a recording once a client joins.
struct TService {
    TMonitorBoard Board{{[] {
        TModuleView v;
        v.Name = "kiln";
        return v;
    }()}};
    THttpConfig Config;
    std::unique_ptr<THttpServer> Server;
    std::thread Module;
    std::atomic<bool> Quit{false};

    TService() {
        Config.Enabled = true;
        Config.Port = FreeLoopbackPort();
        Config.Token = kToken;
        Server = std::make_unique<THttpServer>(Config, Board, "9.9");
        std::string why;
        Server->Start(&why);
    }
    ~TService() {
        Quit = true;
        if (Module.joinable())
            Module.join();
        Stop();
    }
    QString Url(const QString &query = QStringLiteral("?token=") + QLatin1String(kToken)) const {
        return QStringLiteral("http://127.0.0.1:%1/modules/kiln/live.kvc").arg(Config.Port) + query;
    }
    void Play(int frames) {
        Module = std::thread([this, frames] {
            std::vector<TRecordedMessage> messages;
            std::string why;
            RecordSessionMessages(TSimOptions{}, frames, messages, &why);
            while (!Quit && Board.Live("kiln")->Clients() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (const TRecordedMessage &m : messages) {
                if (Quit)
                    return;
                Board.Live("kiln")->Publish(m.bytes.data(), m.bytes.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        });
    }
    void Stop() {
        if (!Server)
            return;
        Board.Close();
        Server->Stop();
        Server.reset();
    }
};

}  // namespace

class TstNetworkPort : public QObject {
    Q_OBJECT
private slots:
    void watchedModuleShowsPicturesRefusesCommandsAndLosesTheLink() {
        TService service;
        service.Play(200);
        auto form = MakeShownForm();
        TCapturedErrors errors;
        QVERIFY(ConnectWindow(*form, service.Url(), true));
        QVERIFY2(errors.Messages().isEmpty(), qPrintable(errors.Messages().join(QLatin1Char('\n'))));
        // Nothing is asked: the stream brings the calibration and parameters itself.
        QVERIFY(!form->Timer3->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(form->Form().GetShownFrame() && form->Form().GetShownFrame()->Subpage >= 0,
                                 kSlowMs);

        // A command to the module: not sent, the status bar says why.
        const int32_t sent = form->Session().TXByteCount();
        form->btn_Reboot->setEnabled(true);
        form->btn_Reboot->click();
        QVERIFY2(form->StatusBar1->PanelText(6).contains(QStringLiteral("watched over the network")),
                 qPrintable(form->StatusBar1->PanelText(6)));
        QVERIFY(!form->StatusBar1->PanelText(6).contains(QLatin1String(kToken)));
        QCOMPARE(form->Session().TXByteCount(), sent);
        QVERIFY(errors.Messages().isEmpty());

        // The service goes: the lost link, as for an unplugged cable, with the reason.
        service.Stop();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Session().IsConnected(), kSlowMs);
        QCOMPARE(form->btn_Connect->text(), form->Form().GetConnectPortCaption());
        QVERIFY2(form->StatusBar1->PanelText(6).startsWith(ConnectionLostText(1)) &&
                     form->StatusBar1->PanelText(6).contains(QStringLiteral("ended")),
                 qPrintable(form->StatusBar1->PanelText(6)));
    }

    void refusedTokenAndMissingServiceAreToldWhenConnecting() {
        TService service;
        auto form = MakeShownForm();
        TCapturedErrors errors;
        QVERIFY(!ConnectWindow(*form, service.Url(QStringLiteral("?token=wrong")), true));
        QCOMPARE(errors.Messages().size(), 1);
        QVERIFY2(errors.Messages().first().contains(QStringLiteral("HTTP 401")),
                 qPrintable(errors.Messages().first()));
        QVERIFY(!form->Session().IsConnected());
        QVERIFY(!form->Timer3->isActive());

        service.Stop();
        errors.Clear();
        QVERIFY(!ConnectWindow(*form, service.Url(), true));
        QCOMPARE(errors.Messages().size(), 1);
        QVERIFY2(errors.Messages().first().contains(QStringLiteral("cannot connect")),
                 qPrintable(errors.Messages().first()));
    }
};

QTEST_MAIN(TstNetworkPort)
#include "NetworkPortTest.moc"
