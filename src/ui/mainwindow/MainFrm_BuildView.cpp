// Controls not yet in a panel: the record-and-play group, the status bar and the
// timers, with their stored content and initial state.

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
#include <QShortcut>
#include <QSlider>
#include <QTimer>

#include <algorithm>

void TForm_Main::BuildRecordPlay() {
    // In the free place right of the readouts and below the photo column, reaching as
    // low as the readouts, below the legend labels; wide enough for its English title.
    grp_RecordPlay = NewGroup(ScrollBox1Content, "grp_RecordPlay", QRect(1343, 508, 134, 177));
    QWidget *g = grp_RecordPlay;
    QFont small = font();
    small.setPixelSize(12);
    btn_Record = NewButton(g, "btn_Record", QRect(8, 20, 118, 26));
    btn_Record->setToolTip(ControlTexts("btn_Record").Hint);
    lbl_RecordInfo = new QLabel(g);
    lbl_RecordInfo->setObjectName(QStringLiteral("lbl_RecordInfo"));
    lbl_RecordInfo->setTextFormat(Qt::PlainText);
    lbl_RecordInfo->setFont(small);
    lbl_RecordInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_RecordInfo->setGeometry(8, 47, 120, 30);
    btn_OpenCapture = NewButton(g, "btn_OpenCapture", QRect(8, 78, 118, 26));
    btn_OpenCapture->setToolTip(ControlTexts("btn_OpenCapture").Hint);
    btn_PlayPause = NewButton(g, "btn_PlayPause", QRect(8, 107, 60, 26));
    btn_PlayPause->setEnabled(false);
    cbb_PlaySpeed = new QComboBox(g);
    cbb_PlaySpeed->setObjectName(QStringLiteral("cbb_PlaySpeed"));
    cbb_PlaySpeed->addItems(ControlTexts("cbb_PlaySpeed").Items);
    cbb_PlaySpeed->setCurrentIndex(2);  // x1
    cbb_PlaySpeed->setGeometry(70, 107, 56, 26);
    cbb_PlaySpeed->setFocusPolicy(Qt::StrongFocus);
    sld_Playback = new QSlider(Qt::Horizontal, g);
    sld_Playback->setObjectName(QStringLiteral("sld_Playback"));
    sld_Playback->setGeometry(8, 137, 118, 18);
    // Seeks when let go (or on a page step, a key), not at every step of a drag.
    sld_Playback->setTracking(false);
    sld_Playback->setRange(0, 0);
    sld_Playback->setEnabled(false);
    lbl_PlayPosition = new QLabel(g);
    lbl_PlayPosition->setObjectName(QStringLiteral("lbl_PlayPosition"));
    lbl_PlayPosition->setTextFormat(Qt::PlainText);
    lbl_PlayPosition->setFont(small);
    lbl_PlayPosition->setGeometry(8, 156, 120, 16);
    fStepShortcut = new QShortcut(QKeySequence(Qt::Key_Right), this);
    fStepShortcut->setObjectName(QStringLiteral("StepShortcut"));
    fStepShortcut->setContext(Qt::WindowShortcut);
    fStepShortcut->setEnabled(false);
}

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
    // open or a recording is open for playback. Timer3 is armed by a successful connect.
    Timer1 = fFeed->TickTimer();
    Timer2 = fFeed->RatesTimer();
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(100);
}
