// The record-and-play panel's files: btn_OpenCapture opens a recording and plays it
// through the same intake, decoder and sensor image object as a module (btn_PlayPause,
// cbb_PlaySpeed, sld_Playback, the right-arrow key while paused), or shows a
// temperature file. Module commands are off while a recording is open; connecting a
// port closes it. Status panel 6 says what plays and how playback ended.

#include "pipeline/MLX90640.h"
#include "pipeline/TemperatureTiff.h"
#include "protocol/CaptureFile.h"
#include "session/CapturePlayer.h"
#include "session/ModuleSession.h"
#include "ui/playback/RecordPlayPanel.h"
#include "ui/support/ErrorHandler.h"
#include "ui/support/SaveFolder.h"
#include "ui/support/TextCatalogue.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>

namespace {

// A still picture from a temperature file, or from the first page of a temperature
// TIFF (the sensor grid as the export writes it); throws with the loader's reason.
void LoadStillFile(TMLX90640 &image, const QString &path) {
    const std::string name = path.toStdString();
    if (LooksLikeTiff(name))
        image.LoadDatasFromTemperatures(LoadTemperatureTiff(name), name);
    else
        image.LoadDatasFromTemperatureFile(name);
}

constexpr int kPathNoticeMs = 8000;
constexpr std::array<double, 5> kSpeeds = {0.25, 0.5, 1.0, 2.0, 4.0};

bool BeginsWithCaptureMagic(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(sizeof CaptureFormat::Magic);
    return head.size() == int(sizeof CaptureFormat::Magic) &&
           std::memcmp(head.constData(), CaptureFormat::Magic, sizeof CaptureFormat::Magic) == 0;
}

uint64_t PublishedNumber(const TMLX90640 &image) {
    const auto published = image.GetPublished();
    return published ? published->FrameNumber : 0;
}

}  // namespace

// ---- Opening files

void TRecordPlayPanel::btn_OpenCaptureClick(QObject *) {
    QString path;
    if (fChooseFile) {
        path = fChooseFile();
    } else {
        const TSaveFolder folder = PickSaveFolder(fProgramFolder(), UserPicturesFolder());
        path = QFileDialog::getOpenFileName(fWindow, Tr(TText::OpenFileTitle, fLanguageNum),
                                            folder.Ok() ? folder.Path : QString(),
                                            Tr(TText::OpenFileFilter, fLanguageNum));
    }
    if (!path.isEmpty())
        OpenFile(path);
}

bool TRecordPlayPanel::OpenFile(const QString &path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        ReportHandlerError(
            fWindow,
            Tr(TText::OpenFileFailed, fLanguageNum).arg(path, QString::fromStdString(std::strerror(ENOENT))));
        return false;
    }
    if ((info.suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0 &&
         !BeginsWithCaptureMagic(path)) ||
        LooksLikeTiff(path.toStdString()))
        return ShowTemperatureFile(path);
    return PlayRecording(path);
}

void TRecordPlayPanel::CloseOpenedFiles() {
    const bool wasOpen = fSession.PlaybackOpen();
    fSession.Player().Close();
    fStillFile.clear();
    // The module's commands come back (its other controls as the module reports).
    if (wasOpen)
        emit ModuleCommandsAllowed(true);
    ShowPlaybackState();
}

bool TRecordPlayPanel::PlayRecording(const QString &path) {
    FinishRecording();
    emit LinksMustClose();
    TCapturePlayer &player = fSession.Player();
    QString why;
    if (!player.Open(path, &why)) {
        ShowPlaybackState();
        ReportHandlerError(fWindow, Tr(TText::OpenFileFailed, fLanguageNum).arg(path, why));
        return false;
    }
    fStillFile.clear();
    emit NoticeHoldReset();
    // No module to command while a recording plays.
    emit ModuleCommandsAllowed(false);
    {
        const QSignalBlocker quiet(sld_Playback);
        sld_Playback->setRange(0, int(std::min<uint64_t>(player.Duration() / 1000, INT32_MAX)));
        sld_Playback->setPageStep(std::max(1, sld_Playback->maximum() / 10));
        sld_Playback->setSingleStep(std::max(1, sld_Playback->maximum() / 100));
        sld_Playback->setValue(0);
    }
    cbb_PlaySpeedChange(cbb_PlaySpeed);
    emit Notice(Tr(TText::Playing, fLanguageNum).arg(QDir::toNativeSeparators(path)), kPathNoticeMs);
    player.Play();
    ShowPlaybackState();
    PlaybackPositionChanged();
    return true;
}

bool TRecordPlayPanel::ShowTemperatureFile(const QString &path) {
    // Frames in flight would replace the file's picture: hold playback while the file
    // is read; a file the loader refuses changes nothing.
    TCapturePlayer &player = fSession.Player();
    const bool wasPlaying = player.IsPlaying();
    player.Pause();
    fSession.Intake().WaitIdle();
    try {
        LoadStillFile(fImage, path);
    } catch (const std::exception &e) {
        if (wasPlaying)
            player.Play();
        ReportHandlerError(fWindow, QString::fromUtf8(e.what()));
        return false;
    }
    FinishRecording();
    emit LinksMustClose();
    CloseOpenedFiles();
    // A frame decoded after the file was read has replaced it: read it once more.
    fSession.Intake().WaitIdle();
    fStillFile = path;
    RedrawTemperatureFile();
    emit NoticeHoldReset();
    emit Notice(Tr(TText::ShowingTemperatures, fLanguageNum).arg(QDir::toNativeSeparators(path)),
                kPathNoticeMs);
    return true;
}

void TRecordPlayPanel::RedrawTemperatureFile() {
    if (fStillFile.isEmpty())
        return;
    try {
        LoadStillFile(fImage, fStillFile);
    } catch (const std::exception &e) {
        // The file changed or went away since it was opened: the picture stays.
        fStillFile.clear();
        ReportHandlerError(fWindow, QString::fromUtf8(e.what()));
        return;
    }
    // No module is active to tick the feed: the picture is shown now.
    emit PictureWanted();
}

// ---- Playback controls

void TRecordPlayPanel::btn_PlayPauseClick(QObject *) {
    TCapturePlayer &player = fSession.Player();
    if (!player.IsOpen())
        return;
    if (player.IsPlaying())
        player.Pause();
    else
        player.Play();
    ShowPlaybackState();
}

void TRecordPlayPanel::cbb_PlaySpeedChange(QObject *) {
    const int index = cbb_PlaySpeed->currentIndex();
    if (index >= 0 && size_t(index) < kSpeeds.size())
        fSession.Player().SetSpeed(kSpeeds[size_t(index)]);
}

void TRecordPlayPanel::sld_PlaybackChange(QObject *) {
    TCapturePlayer &player = fSession.Player();
    if (!player.IsOpen())
        return;
    const uint64_t before = PublishedNumber(fImage);
    player.Seek(uint64_t(sld_Playback->value()) * 1000);
    // Paused: show the picture at the new place (playing on to the next one when the
    // place holds none whole).
    if (!player.IsPlaying()) {
        fSession.Intake().WaitIdle();
        if (PublishedNumber(fImage) == before)
            StepPlaybackFrame();
        else
            emit PictureWanted();
    }
    ShowPlaybackState();
}

void TRecordPlayPanel::StepPlaybackFrame() {
    TCapturePlayer &player = fSession.Player();
    if (!player.IsOpen() || player.IsPlaying())
        return;
    const uint64_t before = PublishedNumber(fImage);
    player.StepFrame([this, before] {
        fSession.Intake().WaitIdle();
        return PublishedNumber(fImage) != before;
    });
    // The picture now, not at the next tick.
    emit PictureWanted();
    ShowPlaybackState();
}

void TRecordPlayPanel::PlaybackPositionChanged() {
    const TCapturePlayer &player = fSession.Player();
    if (!sld_Playback->isSliderDown()) {
        const QSignalBlocker quiet(sld_Playback);
        sld_Playback->setValue(int(std::min<uint64_t>(player.Position() / 1000, INT32_MAX)));
    }
    lbl_PlayPosition->setText(player.IsOpen() ? PlaybackClockText(player.Position()) + QStringLiteral(" / ") +
                                                    PlaybackClockText(player.Duration())
                                              : QString());
}

void TRecordPlayPanel::PlaybackFinished() {
    ShowPlaybackState();
    const TCapturePlayer &player = fSession.Player();
    if (!player.DamageText().isEmpty())
        emit Notice(Tr(TText::PlaybackDamaged, fLanguageNum).arg(player.DamageText()), -1);
    else
        emit Notice(Tr(TText::PlaybackEnd, fLanguageNum), kPathNoticeMs);
}
