#pragma once
// The big view's button btn_BigView ("Big view"/"大图") and the window it opens,
// Form_BigView: made the first time it is asked for, shown again afterwards. Whenever
// the main window's picture is drawn anew the controller takes what to show from its
// source (the picture as shown, its frame, the legend's bar and labels) while the big
// view is on screen; the readouts come as the picture area tells them.

#include "ui/liveview/LiveViewTexts.h"

#include <QImage>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QPushButton;
class QWidget;
class TForm_BigView;
struct TMLX90640Published;

class TScaledPicture;

struct TBigViewContent {
    QImage Picture;
    std::shared_ptr<const TMLX90640Published> Frame;
    QImage LegendBar;
    QStringList LegendLabels;  // from the top (the upper limit) down
    // Or, with Picture null, the picture left to be scaled as it is drawn.
    std::shared_ptr<const TScaledPicture> Scaled;
};

class TBigViewController : public QObject {
    Q_OBJECT
public:
    // The button goes into `container` at its stored place; the big view is a window of
    // its own over `window`.
    TBigViewController(QWidget *container, QWidget *window, QObject *parent);

    // nullptr until the big view is first opened.
    TForm_BigView *View() const { return fBigView; }
    bool Shows() const;
    void SetContentSource(std::function<TBigViewContent()> source) { fSource = std::move(source); }
    void UpdateLanguageShow(int32_t lanNum);

    // Handler of btn_BigView (and F11): opens the big view, or raises it.
    void btn_BigViewClick(QObject *Sender);
    // The readouts of the picture on screen, on one line.
    void SetReadouts(const TLiveReadouts &readouts);
    // The main window's picture was drawn anew: shown here too while the big view shows.
    void Refresh();

signals:
    // A double-click on the big picture: a snapshot, as on the main window's picture.
    void SnapshotRequested();

private:
    QWidget *fWindow;
    QPushButton *btn_BigView = nullptr;
    TForm_BigView *fBigView = nullptr;
    std::function<TBigViewContent()> fSource;
    QString fReadouts;
    int32_t fLanguageNum = 1;
};
