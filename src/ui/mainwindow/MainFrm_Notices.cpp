// The status bar's own panels: 5, the rates of the past second (Timer2), and 6, the
// notices: which one shows when several want the panel.

#include "ui/mainwindow/MainFrm.h"
#include "ui/support/StatusTexts.h"
#include "ui/widgets/StatusPanels.h"

#include <QTimer>

#include <algorithm>

namespace {

constexpr int kRatesPanel = 5;
constexpr int kNoticePanel = 6;

}  // namespace

void TForm_Main::FeedRates(const TLinkRates &rates) {
    // The three counts of the past second, each reset as it is taken: a frame
    // counted meanwhile goes into the next second, none is lost.
    const int32_t pictures = picUpdateRate;
    picUpdateRate = 0;
    StatusBar1->SetPanelText(kRatesPanel,
                             RatesPanelText(LanguageNum, rates.Received, rates.Computed, pictures));
}

void TForm_Main::ShowNotice(const QString &text, int holdMs) {
    fHeldNotice = text;
    fNoticeDeadline = holdMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(holdMs);
    const int freshMs = holdMs < 0 ? FreshNoticeMs : std::min(holdMs, FreshNoticeMs);
    fFreshNoticeDeadline = QDeadlineTimer(freshMs);
    if (!fFreshNoticeTimer) {
        fFreshNoticeTimer = new QTimer(this);
        fFreshNoticeTimer->setSingleShot(true);
        fFreshNoticeTimer->setTimerType(Qt::PreciseTimer);
        connect(fFreshNoticeTimer, &QTimer::timeout, this, &TForm_Main::FreshNoticeEnded);
    }
    fFreshNoticeTimer->start(freshMs);
    StatusBar1->SetPanelText(kNoticePanel, text);
}

void TForm_Main::FreshNoticeEnded() {
    // Without frames (a still picture, a silent module) no frame notice would bring
    // the alarm's back. (A timer may end a little early: the fresh time ends with it.)
    fFreshNoticeDeadline = QDeadlineTimer(0);
    if (fHoldConnectionLostNotice)
        return;
    if (const std::optional<QString> alarm = fAlarmNotice ? fAlarmNotice() : std::nullopt)
        StatusBar1->SetPanelText(kNoticePanel, *alarm);
}

bool TForm_Main::NoticeHeld() const {
    return !fHeldNotice.isEmpty() && !fNoticeDeadline.hasExpired();
}

void TForm_Main::ShowFrameNotice(const QString &frameNotice) {
    // A lost link outranks everything (it stays until the next connect), a fresh
    // notice (the outcome of what the user just did) an alarm, an alarm a held notice,
    // and a held notice the frame's own (the supply voltage).
    if (fHoldConnectionLostNotice)
        return;
    if (NoticeHeld() && !fFreshNoticeDeadline.hasExpired())
        StatusBar1->SetPanelText(kNoticePanel, fHeldNotice);
    else if (const std::optional<QString> alarm = fAlarmNotice ? fAlarmNotice() : std::nullopt)
        StatusBar1->SetPanelText(kNoticePanel, *alarm);
    else if (NoticeHeld())
        StatusBar1->SetPanelText(kNoticePanel, fHeldNotice);
    else
        StatusBar1->SetPanelText(kNoticePanel, frameNotice);
}
