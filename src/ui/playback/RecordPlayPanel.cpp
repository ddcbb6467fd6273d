// The record-and-play panel: its controls and keys, their captions and enabled
// states, and recording. Opening files and playing them back:
// RecordPlayPanel_Playback.cpp.

#include "ui/playback/RecordPlayPanel.h"

#include "session/CapturePlayer.h"
#include "session/ModuleSession.h"
#include "ui/support/ErrorHandler.h"
#include "ui/support/SaveFolder.h"
#include "ui/support/TextCatalogue.h"
#include "ui/widgets/ControlFactory.h"
#include "ui/widgets/ControlTexts.h"
#include "ui/widgets/HandlerWiring.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>

namespace {

// Notice hold times: a saved or playing path 8 s, a refused record request 4 s.
constexpr int kPathNoticeMs = 8000;
constexpr int kRefusedNoticeMs = 4000;
// lbl_RecordInfo refreshes every second while recording.
constexpr int kRecordClockMs = 1000;

// Below 1 MiB the size shows in KB with one decimal, else in MB: 1536 bytes gives "1.5 KB",
// 3145728 gives "3.0 MB".
QString SizeText(uint64_t bytes) {
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

}  // namespace

// Truncates to whole seconds, with unpadded minutes below an hour and an hours field from 3600 s:
// 59999999 µs gives "0:59", 3600 s gives "1:00:00".
QString PlaybackClockText(uint64_t micros) {
    const uint64_t s = micros / 1000000;
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

TRecordPlayPanel::TRecordPlayPanel(QWidget *container, TModuleSession &session, TMLX90640 &image,
                                   std::function<QString()> programFolder, QWidget *window)
    : QObject(window), fSession(session), fImage(image), fProgramFolder(std::move(programFolder)),
      fWindow(window) {
    setObjectName(QStringLiteral("RecordPlayPanel"));
    Build(container, window);
    Connect();
    // btn_Record starts enabled only when CanRecord already holds; later changes come through
    // ShowPlaybackState.
    btn_Record->setEnabled(CanRecord());
}

void TRecordPlayPanel::Build(QWidget *container, QWidget *window) {
    // In the free place right of the readouts and below the photo column, reaching as
    // low as the readouts, below the legend labels; wide enough for its English title.
    grp_RecordPlay = NewGroup(container, "grp_RecordPlay", QRect(1343, 508, 134, 177));
    QWidget *g = grp_RecordPlay;
    // A 12-pixel copy of the window's font for the two info labels.
    QFont small = window->font();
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
    // Play/Pause, the slider and both keys stay off until a file opens and ShowPlaybackState
    // enables them.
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
    // An empty range until an opened file sets it from its duration in milliseconds.
    sld_Playback->setRange(0, 0);
    sld_Playback->setEnabled(false);
    lbl_PlayPosition = new QLabel(g);
    lbl_PlayPosition->setObjectName(QStringLiteral("lbl_PlayPosition"));
    lbl_PlayPosition->setTextFormat(Qt::PlainText);
    lbl_PlayPosition->setFont(small);
    lbl_PlayPosition->setGeometry(8, 156, 120, 16);
    // Window-wide keys; a key a focused edit box takes (Space in a text) stays its own.
    fStepShortcut = new QShortcut(QKeySequence(Qt::Key_Right), window);
    fStepShortcut->setObjectName(QStringLiteral("StepShortcut"));
    fStepShortcut->setContext(Qt::WindowShortcut);
    fStepShortcut->setEnabled(false);
    fPlayShortcut = new QShortcut(QKeySequence(Qt::Key_Space), window);
    fPlayShortcut->setObjectName(QStringLiteral("PlayShortcut"));
    fPlayShortcut->setEnabled(false);  // until a recording is open
    // The recording's clock moves on also while nothing arrives.
    fRecordClock = new QTimer(this);
    fRecordClock->setObjectName(QStringLiteral("RecordClock"));
    // Not started here: ShowPlaybackState starts it while recording and stops it otherwise.
    fRecordClock->setInterval(kRecordClockMs);
}

// Every handler is wrapped by Guarded with the window; the keys reach the same handlers as the
// controls.
void TRecordPlayPanel::Connect() {
    QWidget *e = fWindow;
    OnClick(e, this, btn_Record, &TRecordPlayPanel::btn_RecordClick);
    OnClick(e, this, btn_OpenCapture, &TRecordPlayPanel::btn_OpenCaptureClick);
    OnClick(e, this, btn_PlayPause, &TRecordPlayPanel::btn_PlayPauseClick);
    // Every change of the index applies the speed, a change from code too.
    connect(cbb_PlaySpeed, &QComboBox::currentIndexChanged, this,
            Guarded(e, [this] { cbb_PlaySpeedChange(cbb_PlaySpeed); }));
    // Values the panel sets itself are written under a QSignalBlocker, so only the user's moves
    // seek.
    connect(sld_Playback, &QSlider::valueChanged, this,
            Guarded(e, [this] { sld_PlaybackChange(sld_Playback); }));
    connect(fStepShortcut, &QShortcut::activated, this, Guarded(e, [this] { StepPlaybackFrame(); }));
    // Space goes through the button's enabled state and does nothing while btn_PlayPause is off.
    connect(fPlayShortcut, &QShortcut::activated, this, Guarded(e, [this] {
                if (btn_PlayPause->isEnabled())
                    btn_PlayPauseClick(btn_PlayPause);
            }));
    connect(fRecordClock, &QTimer::timeout, this, Guarded(e, [this] { UpdateRecordInfo(); }));
    // A link that opens, closes or is lost switches btn_Record; a recording that runs
    // says at once whether it waits.
    connect(&fSession, &TModuleSession::ActivityChanged, this, Guarded(e, [this] {
        ShowPlaybackState();
        if (fSession.IsRecording())
            UpdateRecordInfo();
    }));
    // A recording's position and end come from the session's player; a TIFF's pages report through
    // TPagePlayer, wired in Pages().
    TCapturePlayer &player = fSession.Player();
    connect(&player, &TCapturePlayer::PositionChanged, this,
            Guarded(e, [this] { PlaybackPositionChanged(); }));
    connect(&player, &TCapturePlayer::Finished, this, Guarded(e, [this] { PlaybackFinished(); }));
    // Queued: the failure is noticed inside a receive handler; the message waits
    // until that has returned.
    connect(
        &fSession, &TModuleSession::RecordingFailed, this,
        [this, e](const QString &why) { Guarded(e, [this, why] { RecordingFailed(why); })(); },
        Qt::QueuedConnection);
}

void TRecordPlayPanel::UpdateLanguageShow(int32_t lanNum) {
    // Kept for every later caption and message; the state-dependent captions are then set again in
    // the new language.
    fLanguageNum = lanNum;
    ApplyControlTexts({grp_RecordPlay}, lanNum);
    ShowPlaybackState();
}

void TRecordPlayPanel::RecordKeyPressed() {
    // With the button off, the refusal notice shows only while no playback is open; with a
    // recording open the key is ignored silently.
    if (btn_Record->isEnabled())
        btn_RecordClick(btn_Record);
    else if (!fSession.PlaybackOpen())
        emit Notice(Tr(TText::RecordNeedsModule, fLanguageNum), kRefusedNoticeMs);
}

bool TRecordPlayPanel::CanRecord() const {
    // Recording needs no open playback and a source: a connected module or the alternative link.
    return !fSession.PlaybackOpen() && (fSession.IsConnected() || fSession.AlternativeActive());
}

void TRecordPlayPanel::SetModuleLive(bool live) {
    // A repeated value changes nothing; a change refreshes the label only while recording, as only
    // that text says whether it waits.
    if (live == fModuleLive)
        return;
    fModuleLive = live;
    if (fSession.IsRecording())
        UpdateRecordInfo();
}

void TRecordPlayPanel::OpenKeyPressed() {
    if (btn_OpenCapture->isEnabled())
        btn_OpenCaptureClick(btn_OpenCapture);
}

void TRecordPlayPanel::ShowPlaybackState() {
    const TCapturePlayer &player = fSession.Player();
    const bool open = player.IsOpen();
    btn_PlayPause->setEnabled(open);
    btn_PlayPause->setText(Tr(player.IsPlaying() ? TText::Pause : TText::Play, fLanguageNum));
    sld_Playback->setEnabled(open);
    // The right-arrow key steps only while paused.
    fStepShortcut->setEnabled(open && !player.IsPlaying());
    fPlayShortcut->setEnabled(open);
    btn_Record->setText(Tr(fSession.IsRecording() ? TText::RecordStop : TText::RecordStart, fLanguageNum));
    const bool recording = fSession.IsRecording();
    // Enabled while recording, so a running recording can always be stopped; otherwise only when
    // there is something to record.
    btn_Record->setEnabled(recording || CanRecord());
    // Started only when inactive, so repeated state changes do not restart the one-second rhythm.
    if (recording && !fRecordClock->isActive())
        fRecordClock->start();
    else if (!recording)
        fRecordClock->stop();
    if (!open)
        lbl_PlayPosition->clear();
    // Open pages then set the play controls again for the page player.
    ShowPagesState();
}

// ---- Recording

void TRecordPlayPanel::btn_RecordClick(QObject *) {
    // The same button stops a running recording.
    if (fSession.IsRecording()) {
        FinishRecording();
        return;
    }
    // Nothing would arrive: no file that only looks like a recording.
    if (!CanRecord()) {
        ShowPlaybackState();
        emit Notice(Tr(TText::RecordNeedsModule, fLanguageNum), kRefusedNoticeMs);
        return;
    }
    // A folder that cannot be used fails with its error before any name is reserved.
    const TSaveFolder folder = PickSaveFolder(fProgramFolder(), UserPicturesFolder());
    if (!folder.Ok()) {
        ReportHandlerError(fWindow, Tr(TText::RecordCannotStart, fLanguageNum).arg(folder.Error));
        return;
    }
    // A second recording within the same second gets "_2" (the name is taken whole
    // before anything is written, so no earlier file is ever overwritten).
    const QString stem = QStringLiteral("MLX_REC_") +
                         (fRecordingName.isEmpty() ? QString() : fRecordingName + QLatin1Char('_')) +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QStringList extension{QStringLiteral("kvc")};
    QString why;
    // Reserves a free name for the stem with the .kvc extension; an empty result means none could
    // be taken, with the reason in why.
    const QString taken = ReserveFreshStem(folder.Path, stem, extension, &why);
    if (taken.isEmpty()) {
        ReportHandlerError(fWindow, Tr(TText::RecordCannotStart, fLanguageNum)
                                        .arg(QDir(folder.Path).filePath(stem) + QStringLiteral(": ") + why));
        return;
    }
    const QString path = taken + QStringLiteral(".kvc");
    if (!fSession.StartRecording(path, &why)) {
        // A start the session refuses hands the reserved name back before the error shows.
        ReleaseEmptyFiles(taken, extension);
        ReportHandlerError(fWindow,
                           Tr(TText::RecordCannotStart, fLanguageNum).arg(path + QStringLiteral(": ") + why));
        return;
    }
    ShowPlaybackState();
    UpdateRecordInfo();
}

void TRecordPlayPanel::FinishRecording() {
    if (!fSession.IsRecording())
        return;
    // The path is read before StopRecording, for the saved notice.
    const QString path = QString::fromStdString(fSession.Recorder().Path());
    QString why;
    const bool ok = fSession.StopRecording(&why);
    // Controls and label update whether or not stopping succeeded; a failure then goes through
    // RecordingFailed.
    ShowPlaybackState();
    UpdateRecordInfo();
    if (!ok) {
        RecordingFailed(why);
        return;
    }
    emit Notice(Tr(TText::SavedTo, fLanguageNum).arg(QDir::toNativeSeparators(path)), kPathNoticeMs);
}

void TRecordPlayPanel::RecordingFailed(const QString &why) {
    ShowPlaybackState();
    UpdateRecordInfo();
    const QString path = QDir::toNativeSeparators(QString::fromStdString(fSession.Recorder().Path()));
    const QString text = why + QStringLiteral(" (") + path + QLatin1Char(')');
    // -1 holds the notice until the next one; the same text also goes to the error report.
    emit Notice(Tr(TText::RecordFailed, fLanguageNum).arg(text), -1);
    ReportHandlerError(fWindow, Tr(TText::RecordFailed, fLanguageNum).arg(text));
}

void TRecordPlayPanel::UpdateRecordInfo() {
    const TCaptureRecorder &r = fSession.Recorder();
    // While recording: elapsed time and frames, plus the size only when frames can arrive.
    if (r.IsRecording()) {
        lbl_RecordInfo->setToolTip(QString::fromStdString(r.Path()));
        const QString clock = PlaybackClockText(uint64_t(r.ElapsedSeconds() * 1e6));
        // Nothing comes while the module is silent or its link is gone.
        const bool waiting = !fModuleLive || !(fSession.IsConnected() || fSession.AlternativeActive());
        if (waiting)
            lbl_RecordInfo->setText(Tr(TText::RecordWaiting, fLanguageNum).arg(clock).arg(r.Frames()));
        else
            lbl_RecordInfo->setText(
                Tr(TText::RecordInfo, fLanguageNum).arg(clock).arg(r.Frames()).arg(SizeText(r.Bytes())));
        return;
    }
    // No recording has been made yet: the label is left as it is.
    if (r.Path().empty())
        return;
    // The file name, on two lines (after its last "_") or shortened in the middle when
    // the label is too narrow for it; the whole path as the tooltip.
    const QString path = QString::fromStdString(r.Path());
    const QString name = QFileInfo(path).fileName();
    const QFontMetrics fm(lbl_RecordInfo->font());
    const int width = lbl_RecordInfo->width();
    // cut is 0 when the name has no "_", which skips the two-line form; "MLX_REC_x.kvc" would
    // split into "MLX_REC_" and "x.kvc".
    const int cut = name.lastIndexOf(QLatin1Char('_')) + 1;
    if (fm.horizontalAdvance(name) <= width)
        lbl_RecordInfo->setText(name);
    else if (cut > 0 && fm.horizontalAdvance(name.left(cut)) <= width &&
             fm.horizontalAdvance(name.mid(cut)) <= width)
        lbl_RecordInfo->setText(name.left(cut) + QLatin1Char('\n') + name.mid(cut));
    else
        lbl_RecordInfo->setText(fm.elidedText(name, Qt::ElideMiddle, width));
    lbl_RecordInfo->setToolTip(QDir::toNativeSeparators(path));
}

void TRecordPlayPanel::SetRecordingName(const QString &name) {
    // Rebuilt from scratch on each call: letters, digits and '-' stay, every other character
    // becomes '_', so "a b/c" gives "a_b_c" and an empty name adds no part.
    fRecordingName.clear();
    for (const QChar c : name)
        fRecordingName += c.isLetterOrNumber() || c == QLatin1Char('-') ? c : QLatin1Char('_');
}
