#include "ui/workspace/WorkspaceModule.h"

#include "compose/PictureComposer.h"
#include "compose/ScaledPicture.h"
#include "session/CapturePlayer.h"
#include "session/LiveFeed.h"
#include "session/ModuleSession.h"
#include "ui/Program.h"
#include "ui/analysis/Analysis.h"
#include "ui/bigview/BigViewController.h"
#include "ui/liveview/LiveViewTexts.h"
#include "ui/liveview/PictureArea.h"
#include "ui/playback/RecordPlayPanel.h"
#include "ui/support/ErrorHandler.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StatusPanels.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QShortcut>

#include <algorithm>

namespace {

constexpr int kPageMargin = 6;

// Shows `text` in the editable list `box`, selecting the item of that text if any.
void ShowText(QComboBox *box, const QString &text) {
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        box->setCurrentIndex(index);
    box->setEditText(text);
}

}  // namespace

TWorkspaceModule::TWorkspaceModule(const QString &port, int baud, QObject *parent)
    : QObject(parent), fPort(port), fName(NameOfPort(port)), fProgram(std::make_unique<TKorvaleProgram>()) {
    TForm_Main &form = fProgram->Form;
    // The form is the module's switchboard only: it is never shown, so its captions
    // are applied here (a shown form does it on its first resize).
    form.FormResize(&form);
    // The feed ticks when a frame is decoded or a chunk comes, not every 5 ms (the
    // classic window's Timer1): four modules would wake the program 800 times a second.
    form.Feed().SetFrameDriven(true);
    fPicture = form.findChild<TPictureArea *>();
    fRecordPlay = form.findChild<TRecordPlayPanel *>();
    fBigView = form.findChild<TBigViewController *>();
    if (!fPicture || !fRecordPlay || !fBigView)
        qFatal("the module's panels are not all there");

    if (auto *box = form.findChild<QComboBox *>(QStringLiteral("cbb_Port")); box && !port.isEmpty())
        ShowText(box, port);
    if (auto *box = form.findChild<QComboBox *>(QStringLiteral("cbb_Baud")); box && baud > 0)
        ShowText(box, QString::number(baud));

    fPages[WP_Port] = MakePage({"grp_COMSet"});
    fPages[WP_Camera] = MakePage({"grp_CameraPars"});
    fPages[WP_Photos] =
        MakePage({"btn_SaveOnePhoto", "btn_ReadLastPhoto", "edt_CurrentPhotoNum", "btn_ReadOnePhoto",
                  "lbl_CurrentPhotoDate", "lbl_CurrentPhotoTime", "btn_ReadPrivPhoto", "btn_ReadNextPhoto",
                  "btn_ClearAllPhoto", "btn_Reboot", "btn_SetParsDef", "btn_SetDT"});
    fPages[WP_Display] = MakePage({"grp_CalcAndShow"});
    fPages[WP_Readouts] = MakePage({"grp_RTDatas"});
    fPages[WP_Record] = MakePage({"grp_RecordPlay"});
    fPages[WP_Analysis] = MakePage({"btn_Analysis", "btn_Export", "btn_BigView"});
    SetName(NameOfPort(Key()));

    // Each picture is composed once, at the tile's size: nothing is drawn into the
    // form's own picture, which is never shown here. The big view shows the same.
    UsePictureSink();
    fBigView->SetContentSource([this] { return Content(); });
    connect(fPicture, &TPictureArea::PictureDrawn, this, &TWorkspaceModule::PictureDrawn);
    connect(fPicture, &TPictureArea::ReadoutsShown, this, [this](const TLiveReadouts &r) {
        if (r.MaxTemp == fMax && r.MinTemp == fMin)
            return;
        fMax = r.MaxTemp;
        fMin = r.MinTemp;
        emit StateChanged();
    });
    connect(&form.Feed(), &TLiveFeed::LiveChanged, this, [this](bool live) {
        fLive = live;
        emit StateChanged();
    });
    connect(&fProgram->Session, &TModuleSession::LinkLost, this, &TWorkspaceModule::StateChanged);
    connect(&fProgram->Session, &TModuleSession::ActivityChanged, this, &TWorkspaceModule::StateChanged);

    // Nothing polls the module: the status bar follows what changes it.
    if (auto *panels = form.findChild<TStatusPanels *>())
        connect(panels, &TStatusPanels::PanelTextChanged, this, &TWorkspaceModule::StatusChanged);
    connect(&fProgram->Session, &TModuleSession::ActivityChanged, this, &TWorkspaceModule::StatusChanged);
    TCapturePlayer &player = fProgram->Session.Player();
    connect(&player, &TCapturePlayer::OpenChanged, this, &TWorkspaceModule::StatusChanged);
    connect(&player, &TCapturePlayer::Finished, this, &TWorkspaceModule::StatusChanged);
    connect(fRecordPlay, &TRecordPlayPanel::PictureWanted, this, &TWorkspaceModule::StatusChanged);
    // Play / pause switches the step key (a temperature file's pages have no player
    // of the session's); its button is clicked for either, after the panel's own handler.
    if (auto *play = form.findChild<QAbstractButton *>(QStringLiteral("btn_PlayPause"))) {
        connect(play, &QAbstractButton::clicked, this, &TWorkspaceModule::StatusChanged,
                Qt::QueuedConnection);
        play->installEventFilter(this);
    }
}

bool TWorkspaceModule::eventFilter(QObject *watched, QEvent *event) {
    // The play button is enabled while something can play: so are the play keys.
    if (event->type() == QEvent::EnabledChange)
        emit StatusChanged();
    return QObject::eventFilter(watched, event);
}

TWorkspaceModule::~TWorkspaceModule() {
    // The pages hold the panels' controls: they go with the form, whichever dock holds them.
    ReturnPages();
}

void TWorkspaceModule::SetName(const QString &name) {
    fName = name;
    fRecordPlay->SetRecordingName(name);
}

QString TWorkspaceModule::NameOfPort(const QString &port) {
    if (port.isEmpty())
        return QStringLiteral("module");
    const QFileInfo info(port);
    const QString file = info.fileName();
    if (file.isEmpty())
        return port;
    // A bare number (/dev/pts/3) keeps its folder: "pts-3".
    bool number = false;
    file.toInt(&number);
    return number ? info.dir().dirName() + QLatin1Char('-') + file : file;
}

QString TWorkspaceModule::Key() const {
    auto *box = Control<QComboBox>("cbb_Port");
    return box && !box->currentText().isEmpty() ? box->currentText() : fPort;
}

TForm_Main &TWorkspaceModule::Form() {
    return fProgram->Form;
}
TModuleSession &TWorkspaceModule::Session() {
    return fProgram->Session;
}
TMLX90640 &TWorkspaceModule::Image() {
    return fProgram->Image;
}
TAnalysis &TWorkspaceModule::Analysis() {
    return fProgram->Form.Analysis();
}

TBigViewContent TWorkspaceModule::TileContent() const {
    const TPictureArea *p = fPicture;
    TBigViewContent content{QImage(), p->ShownFrame(), p->Legend().Picture(), p->LegendLabels(), fToScale};
    // Before the first picture: the form's own (the splash).
    if (!fToScale)
        content.Picture = fComposed.isNull() ? p->Picture().Shown() : fComposed;
    return content;
}

TBigViewContent TWorkspaceModule::Content() const {
    TBigViewContent content = TileContent();
    if (content.Scaled) {
        // As an image, once per picture, into a buffer no one else shows.
        if (fScaledImage.isNull()) {
            QImage &buffer = ScaledBuffer();
            if (fToScale->DrawInto(buffer))
                fScaledImage = buffer;
            else
                fScaledImage = fToScale->Image();
        }
        content.Picture = fScaledImage;
        content.Scaled.reset();
    }
    return content;
}

// The composer's layers at the tile's size: the visible camera's image and the
// isotherm go into the false colours at their own grid; the picture is then scaled
// once, smoothly, to the tile's size, and the markers, regions, alarm frame and the
// no-signal mark are drawn over it there, sharp (addressed in picture pixels). The
// scaling is left to the tile's painting (see TScaledPicture).
void TWorkspaceModule::Compose(const QImage &falseColours, const TPictureScene &scene) {
    fToScale.reset();
    fScaledImage = QImage();
    if (falseColours.isNull()) {
        fComposed = QImage();
        return;
    }
    // Device pixels per picture pixel; a tile smaller than the picture shrinks it as
    // it draws (lines and texts stay as they are at 1).
    const qreal ratio = fPictureSize.isEmpty()
                            ? 1.0
                            : std::max(1.0, qreal(fPictureSize.width()) / qreal(falseColours.width()));
    if (ratio > 1.0) {
        // Exactly the tile's size: drawn there pixel for pixel (a picture one pixel off
        // would be scaled again as it is drawn), in one pass of fixed-point mixing (the
        // painter's smooth transform costs several times as much).
        fToScale = std::make_shared<const TScaledPicture>(falseColours, scene, fPictureSize, ratio);
        fComposed = QImage();
        return;
    }
    QImage picture = falseColours;  // what is drawn into it goes into a copy
    ComposeOverlays(picture, picture, scene);
    fComposed = std::move(picture);
}

QImage &TWorkspaceModule::ScaledBuffer() const {
    for (QImage &buffer : fScaled)
        if (buffer.size() == fPictureSize && buffer.isDetached())
            return buffer;
    // None free at this size: one not on show here is replaced (whoever still shows
    // it keeps its own).
    QImage *replaced = &fScaled[0];
    for (QImage &buffer : fScaled)
        if (buffer.isNull() || buffer.constBits() != fScaledImage.constBits()) {
            replaced = &buffer;
            break;
        }
    *replaced = QImage(fPictureSize, QImage::Format_RGB32);
    return *replaced;
}

void TWorkspaceModule::UsePictureSink() {
    fPicture->SetPictureSink(
        [this](const QImage &falseColours, const TPictureScene &scene) { Compose(falseColours, scene); });
}

void TWorkspaceModule::SetPictureSize(const QSize &devicePixels) {
    if (devicePixels == fPictureSize)
        return;
    fPictureSize = devicePixels;
    if (fPicture->ShownFrame())
        fPicture->RedrawPicture();  // tells PictureDrawn
}

bool TWorkspaceModule::Connected() const {
    return fProgram->Session.IsConnected();
}

QWidget *TWorkspaceModule::MakePage(std::initializer_list<const char *> names) {
    TForm_Main &form = fProgram->Form;
    auto *page = new QWidget(&form);
    page->hide();
    QList<QWidget *> controls;
    QRect bounds;
    for (const char *name : names) {
        auto *w = form.findChild<QWidget *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        controls << w;
        bounds |= w->geometry();
    }
    // The controls keep their places relative to each other.
    for (QWidget *w : controls) {
        const QRect g = w->geometry();
        const bool visible = !w->isHidden();
        w->setParent(page);
        w->move(g.topLeft() - bounds.topLeft() + QPoint(kPageMargin, kPageMargin));
        w->setVisible(visible);
    }
    page->setMinimumSize(bounds.size() + QSize(2 * kPageMargin, 2 * kPageMargin));
    page->resize(page->minimumSize());
    return page;
}

void TWorkspaceModule::ReturnPage(TWorkspacePage page) {
    QWidget *w = fPages[size_t(page)];
    if (w && w->parent() != &fProgram->Form) {
        w->hide();
        w->setParent(&fProgram->Form);
    }
}

void TWorkspaceModule::ReturnPages() {
    for (int p = 0; p < WP_Count; ++p)
        ReturnPage(TWorkspacePage(p));
}

bool TWorkspaceModule::Click(const char *name) const {
    auto *button = Control<QAbstractButton>(name);
    if (!button || !button->isEnabled())
        return false;
    button->click();
    return true;
}

void TWorkspaceModule::SaveSnapshot() {
    // A snapshot is taken of the form's picture: it is drawn there for it alone.
    fPicture->SetPictureSink({});
    fPicture->RedrawPicture();
    fPicture->Image1DblClick(&fPicture->Picture());
    UsePictureSink();
}

void TWorkspaceModule::RecordKey() {
    fRecordPlay->RecordKeyPressed();
}

void TWorkspaceModule::OpenKey() {
    fRecordPlay->OpenKeyPressed();
}

// Space and the right arrow are the record-and-play panel's keys on its form; here
// the workspace's actions run them, while the panel has them on.
bool TWorkspaceModule::PlayKeyEnabled() const {
    auto *key = fProgram->Form.findChild<QShortcut *>(QStringLiteral("PlayShortcut"));
    return key && key->isEnabled();
}

bool TWorkspaceModule::StepKeyEnabled() const {
    auto *key = fProgram->Form.findChild<QShortcut *>(QStringLiteral("StepShortcut"));
    return key && key->isEnabled();
}

void TWorkspaceModule::PlayKey() {
    if (auto *key = fProgram->Form.findChild<QShortcut *>(QStringLiteral("PlayShortcut"));
        key && key->isEnabled())
        emit key->activated();
}

void TWorkspaceModule::StepKey() {
    if (auto *key = fProgram->Form.findChild<QShortcut *>(QStringLiteral("StepShortcut"));
        key && key->isEnabled())
        emit key->activated();
}

void TWorkspaceModule::OpenBigView() {
    fBigView->btn_BigViewClick(fBigView);
}

void TWorkspaceModule::DrawRegion(bool line, QPoint from, QPoint to) {
    TAnalysis &analysis = Analysis();
    analysis.SetLanguageNum(fProgram->Form.GetLanguageNum());
    analysis.AddRegion(line ? RK_Line : RK_Box, {from.x(), from.y()}, {to.x(), to.y()});
}

void TWorkspaceModule::DrawSpot(QPoint at) {
    TAnalysis &analysis = Analysis();
    analysis.SetLanguageNum(fProgram->Form.GetLanguageNum());
    analysis.AddRegion(RK_Spot, {at.x(), at.y()}, {at.x(), at.y()});
}

void TWorkspaceModule::SelectRegionAt(QPoint at) {
    TAnalysis &analysis = Analysis();
    analysis.Select(analysis.RegionAt({at.x(), at.y()}));
}

void TWorkspaceModule::RemoveSelectedRegion() {
    TAnalysis &analysis = Analysis();
    analysis.RemoveRegion(analysis.Selected());
}

QString TWorkspaceModule::StatusPanelText(int index) const {
    auto *panels = fProgram->Form.findChild<TStatusPanels *>();
    return panels ? panels->PanelText(index) : QString();
}
