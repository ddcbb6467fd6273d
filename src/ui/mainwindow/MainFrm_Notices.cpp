// Status panel 6, the notices: which one shows when several want the panel.

#include "ui/mainwindow/MainFrm.h"
#include "ui/widgets/StatusPanels.h"

namespace {

constexpr int kNoticePanel = 6;

}  // namespace

void TForm_Main::ShowNotice(const QString &text, int holdMs) {
    fHeldNotice = text;
    fNoticeDeadline = holdMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(holdMs);
    StatusBar1->SetPanelText(kNoticePanel, text);
}

bool TForm_Main::NoticeHeld() const {
    return !fHeldNotice.isEmpty() && !fNoticeDeadline.hasExpired();
}

void TForm_Main::ShowFrameNotice(const QString &frameNotice) {
    // A lost link outranks everything (it stays until the next connect), an alarm
    // outranks a held notice, and a held notice the frame's own (the supply voltage).
    if (fHoldConnectionLostNotice)
        return;
    if (const std::optional<QString> alarm = fAlarmNotice ? fAlarmNotice() : std::nullopt)
        StatusBar1->SetPanelText(kNoticePanel, *alarm);
    else if (NoticeHeld())
        StatusBar1->SetPanelText(kNoticePanel, fHeldNotice);
    else
        StatusBar1->SetPanelText(kNoticePanel, frameNotice);
}
