#pragma once
// One module of the workspace: its own sensor image object, session and panel set.
// The panels and their wiring are the classic window's (TForm_Main builds and wires
// them, MainFrm_Wiring.cpp); that form is never shown here. The workspace takes each
// panel's controls into its docks as pages (TWorkspacePage) while the module is the
// active one, and shows the picture the module's picture area draws in a tile.

#include "ui/bigview/BigViewController.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class QWidget;
class TForm_Main;
class TModuleSession;
class TMLX90640;
class TPictureArea;
class TRecordPlayPanel;
class TAnalysis;
struct TPictureScene;
struct TKorvaleProgram;
struct TLiveReadouts;

// The docks' pages, in the order of the docks.
enum TWorkspacePage {
    WP_Port,
    WP_Camera,
    WP_Photos,
    WP_Display,
    WP_Readouts,
    WP_Record,
    WP_Analysis,
    WP_Count
};

class TWorkspaceModule : public QObject {
    Q_OBJECT
public:
    // A module on `port` (empty: none chosen yet) at `baud` (0: the list's default).
    TWorkspaceModule(const QString &port, int baud, QObject *parent = nullptr);
    ~TWorkspaceModule() override;

    // The port as given.
    QString Port() const { return fPort; }
    // The port its list shows now (a stable device name, SIM, or the list's first
    // entry when none was given): what its settings are remembered by.
    QString Key() const;
    // The name shown on its tile and given to its recordings.
    QString Name() const { return fName; }
    void SetName(const QString &name);
    // The port's name as a short module name: the device's file name.
    static QString NameOfPort(const QString &port);

    TForm_Main &Form();
    TModuleSession &Session();
    TMLX90640 &Image();
    TPictureArea &PictureArea() { return *fPicture; }
    TRecordPlayPanel &RecordPlay() { return *fRecordPlay; }
    TAnalysis &Analysis();

    // What the big view shows: the picture as drawn (an image), its frame, the legend's
    // bar and labels.
    TBigViewContent Content() const;
    // The same for the tile, the picture left to be scaled as the tile paints it.
    TBigViewContent TileContent() const;
    bool Connected() const;
    bool Live() const { return fLive; }
    QString MaxText() const { return fMax; }
    QString MinText() const { return fMin; }
    // The text of the module's status panel `index` (0 the link, 5 the rates, 6 the notice).
    QString StatusPanelText(int index) const;

    // A dock's page with this module's controls; it belongs to the module (ReturnPage
    // takes it back from a dock).
    QWidget *Page(TWorkspacePage page) const { return fPages[size_t(page)]; }
    void ReturnPage(TWorkspacePage page);
    void ReturnPages();

    // A control of the module's panels by name (nullptr when none).
    template <class W>
    W *Control(const char *name) const;
    // Clicks the named button as the user would, when it is enabled; false otherwise.
    bool Click(const char *name) const;

    // The size, in device pixels, its tile shows the picture at: each picture is
    // composed at that size (the tile draws it as it is); the one on screen is
    // composed again when it changes.
    void SetPictureSize(const QSize &devicePixels);
    QSize PictureSize() const { return fPictureSize; }

    // The window's keys, run by the workspace's actions: a snapshot (Ctrl+S), record
    // (Ctrl+R), open (Ctrl+O), play/pause (Space), a frame step (Right), the big view.
    void SaveSnapshot();
    void RecordKey();
    void OpenKey();
    bool PlayKeyEnabled() const;
    bool StepKeyEnabled() const;
    void PlayKey();
    void StepKey();
    void OpenBigView();

    // Regions drawn on its tile (module picture pixels), as on the classic picture:
    // a box or a line, a spot, a click that selects the region under it; Delete
    // removes the selected one.
    void DrawRegion(bool line, QPoint from, QPoint to);
    void DrawSpot(QPoint at);
    void SelectRegionAt(QPoint at);
    void RemoveSelectedRegion();

signals:
    void PictureDrawn();
    // Live or not, linked or not, its maximum and minimum: what its tile's line tells.
    void StateChanged();
    // What the status bar and the play keys tell of it changed: a status panel's text,
    // the session's activity, the playback's state.
    void StatusChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *MakePage(std::initializer_list<const char *> names);
    // The picture area's sink: the picture and its scene composed at the tile's size.
    void Compose(const QImage &falseColours, const TPictureScene &scene);
    void UsePictureSink();

    QString fPort;
    QString fName;
    std::unique_ptr<TKorvaleProgram> fProgram;
    TPictureArea *fPicture = nullptr;
    TRecordPlayPanel *fRecordPlay = nullptr;
    TBigViewController *fBigView = nullptr;
    std::array<QWidget *, WP_Count> fPages{};
    bool fLive = true;
    QString fMax, fMin;
    QSize fPictureSize;
    // The picture on screen as composed for the tile: at the picture's own size, or to be
    // scaled to the tile's; neither before the first.
    QImage fComposed;
    std::shared_ptr<const TScaledPicture> fToScale;
    // The latter as an image, made when asked for, into tile-sized buffers in turn (one
    // on show in a big view, one being drawn, one for a big view still showing an older
    // one).
    mutable QImage fScaledImage;
    mutable std::array<QImage, 3> fScaled;
    QImage &ScaledBuffer() const;
};

template <class W>
W *TWorkspaceModule::Control(const char *name) const {
    for (QWidget *page : fPages)
        if (W *w = page->findChild<W *>(QString::fromLatin1(name)))
            return w;
    return nullptr;
}
