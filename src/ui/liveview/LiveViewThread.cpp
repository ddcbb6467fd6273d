#include "ui/liveview/LiveViewThread.h"

#include "ui/liveview/PictureArea.h"
#include "ui/support/ErrorHandler.h"
#include "ui/widgets/PictureBox.h"

TThreadUpdatePic::TThreadUpdatePic(TPictureArea *area) : fArea(area) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TThreadUpdatePic::run() {
    ThreadUpdatePic();
}

void TThreadUpdatePic::ThreadUpdatePic() {
    TPictureArea *area = fArea;
    // The picture area is the call's context: should it be gone before the UI thread
    // gets to the call, the call is dropped and this thread is released.
    QMetaObject::invokeMethod(
        area, [area] { Guarded(area->Picture().window(), [area] { area->UpdatePicture(false); })(); },
        Qt::BlockingQueuedConnection);
}
