#pragma once
// TThreadUpdatePic: the thread-based refresh that myTimer's tick (DoTimer) starts.
// The refresh touches window controls, so the thread runs it on the UI thread and
// waits for it. The thread frees itself when it ends.

#include <QThread>

class TPictureArea;

class TThreadUpdatePic : public QThread {
    Q_OBJECT
public:
    // Created suspended: start() runs it. `area` must outlive the thread.
    explicit TThreadUpdatePic(TPictureArea *area);

    // Runs the picture area's refresh on the UI thread and waits for it.
    void ThreadUpdatePic();

protected:
    void run() override;  // Execute

private:
    TPictureArea *fArea;
};
