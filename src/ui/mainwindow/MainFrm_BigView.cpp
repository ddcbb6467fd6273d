// The big view and the window's keys: btn_BigView opens Form_BigView, which shows
// each picture as this window shows it (markers, regions, effects), the legend and
// the readouts; Ctrl+S saves a snapshot, Ctrl+R starts and stops recording, Ctrl+O
// opens a file, Space plays and pauses an open recording, F11 opens the big view and
// Ctrl+Q quits.

#include "ui/bigview/Form_BigView.h"
#include "ui/liveview/PictureArea.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/ErrorHandler.h"
#include "ui/widgets/ControlFactory.h"
#include "ui/widgets/HandlerWiring.h"
#include "ui/widgets/PictureBox.h"

#include <QLabel>
#include <QPushButton>
#include <QShortcut>

void TForm_Main::BuildBigViewAndKeys() {
    // Below the record-and-play group, beside btn_Analysis: exporting what it opened,
    // and the big view.
    btn_Export = NewButton(ScrollBox1Content, "btn_Export", QRect(1343, 690, 66, 28));
    OnClick(this, this, btn_Export, &TForm_Main::btn_ExportClick);
    btn_BigView = NewButton(ScrollBox1Content, "btn_BigView", QRect(1411, 690, 66, 28));
    OnClick(this, this, btn_BigView, &TForm_Main::btn_BigViewClick);

    // Window-wide keys; a key a focused edit box takes (Space in a text) stays its own.
    const auto key = [this](const QKeySequence &sequence, auto action) {
        auto *shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, Guarded(this, action));
        return shortcut;
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_S), [p = fPicture] { p->Image1DblClick(&p->Picture()); });
    key(QKeySequence(Qt::CTRL | Qt::Key_R), [this] {
        if (btn_Record->isEnabled())
            btn_RecordClick(btn_Record);
    });
    key(QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
        if (btn_OpenCapture->isEnabled())
            btn_OpenCaptureClick(btn_OpenCapture);
    });
    fPlayShortcut = key(QKeySequence(Qt::Key_Space), [this] {
        if (btn_PlayPause->isEnabled())
            btn_PlayPauseClick(btn_PlayPause);
    });
    fPlayShortcut->setEnabled(false);  // until a recording is open
    key(QKeySequence(Qt::Key_F11), [this] { btn_BigViewClick(btn_BigView); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
}

void TForm_Main::btn_BigViewClick(QObject *) {
    if (!fBigView) {
        fBigView = new TForm_BigView(this);
        fBigView->SetLanguageNum(LanguageNum);
        connect(fBigView, &TForm_BigView::SnapshotRequested, this,
                Guarded(this, [p = fPicture] { p->Image1DblClick(&p->Picture()); }));
    }
    fBigView->show();
    fBigView->raise();
    fBigView->activateWindow();
    ShowInBigView();
}

bool TForm_Main::BigViewShows() const {
    return fBigView && fBigView->isVisible();
}

void TForm_Main::ShowInBigView() {
    if (!BigViewShows())
        return;
    fBigView->SetLegend(fPicture->Legend().Picture(), fPicture->LegendLabels());
    fBigView->SetReadouts(fBigViewReadouts);
    fBigView->ShowPicture(fPicture->Picture().Shown(), fPicture->ShownFrame());
}
