// The form's own controls: the status bar and the timers, with their stored content
// and initial state.

#include "session/LiveFeed.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/TextCatalogue.h"
#include "ui/widgets/ControlFactory.h"
#include "ui/widgets/StatusPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

void TForm_Main::BuildStatusBar() {
    StatusBar1 = new TStatusPanels(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // Each panel as wide as the longest text it shows (at least its stored width); the
    // last one, the notices, takes the rest of the bar.
    constexpr int kPanelPadding = 12;  // the panel's frame and margins around its text
    const QFontMetrics fm(font());
    for (int panel = 0; panel < StoredPanelCount; ++panel) {
        int width = StoredPanelWidth(panel);
        for (const QString &text : LongestPanelTexts(panel))
            width = std::max(width, fm.horizontalAdvance(text) + kPanelPadding);
        StatusBar1->AddPanel(width, StoredPanelText(panel), panel == StoredPanelCount - 1);
    }
    setStatusBar(StatusBar1);
}

void TForm_Main::BuildTimers() {
    // Timer1 (5 ms) and Timer2 (1 s) are the live feed's: they run while a port is
    // open or a recording is open for playback. (Timer3 is the port panel's.)
    Timer1 = fFeed->TickTimer();
    Timer2 = fFeed->RatesTimer();
}
