// The export button, the big view's button and the window's keys: Ctrl+S saves a
// snapshot, Ctrl+R starts and stops recording, Ctrl+O opens a file (the record-and-play
// panel's handlers), F11 opens the big view and Ctrl+Q quits; Space and the right-arrow
// key are the record-and-play panel's.

#include "session/ModuleSession.h"
#include "ui/analysis/AnalysisController.h"
#include "ui/bigview/BigViewController.h"
#include "ui/export/ExportController.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/ErrorHandler.h"
#include "ui/widgets/PictureBox.h"

#include <QShortcut>

void TForm_Main::BuildBigViewAndKeys() {
    // Below the record-and-play group, beside btn_Analysis: exporting what it opened,
    // and the big view.
    fExport = new TExportController(
        ScrollBox1Content, this, fImage, fSession.Player(), fAnalysisCtl->Analysis(),
        [p = fPicture] { return p->ShownFrame(); }, [p = fPicture] { return p->MarkOptions(); }, this);
    fBigViewCtl = new TBigViewController(ScrollBox1Content, this, this);

    // Window-wide keys; a key a focused edit box takes (Space in a text) stays its own.
    const auto key = [this](const QKeySequence &sequence, auto action) {
        auto *shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, Guarded(this, action));
        return shortcut;
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_S), [p = fPicture] { p->Image1DblClick(&p->Picture()); });
    // Ctrl+R and Ctrl+O run the record-and-play panel's handlers (ConnectRecordPlay);
    // Space and the right-arrow key are the panel's own.
    fRecordKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    fOpenKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    key(QKeySequence(Qt::Key_F11), [c = fBigViewCtl] { c->btn_BigViewClick(c); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
}
