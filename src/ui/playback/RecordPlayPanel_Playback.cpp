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
#include "ui/playback/PagePlayer.h"
#include "ui/playback/RecordPlayPanel.h"
#include "ui/support/ErrorHandler.h"
#include "ui/support/SaveFolder.h"
#include "ui/support/TextCatalogue.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

namespace {

// Pages whose descriptions give no times follow one another at the module's factory
// rate (8 Hz), as the frames of a raw stream do.
constexpr uint64_t kPageMicros = 125000;

// Page `page` as a still picture, with the ambient and supply voltage the page was
// taken at when it says; throws with the loader's reason.
void LoadTiffPage(TMLX90640 &image, TTemperatureTiffPages &pages, const std::vector<TTiffPageFacts> &facts,
                  int page) {
    TTemperatureRows rows = pages.Read(page);
    const std::string name =
        "Temperature TIFF \"" + pages.FileName() + "\", page " + std::to_string(page + 1);
    const TTiffPageFacts &f = facts.at(size_t(page));
    // A page written in °F or K (or corrected) holds what the window showed: back to
    // the computed °C, which the window shows again in its own unit.
    for (auto &row : rows)
        for (double &value : row)
            value = f.Computed(value);
    if (f.Vdd && f.Ta)
        image.LoadDatasFromTemperatures(rows, name, *f.Vdd, f.Computed(*f.Ta));
    else
        image.LoadDatasFromTemperatures(rows, name);
}

// The pages' times in microseconds from the first page: from their descriptions when
// every page has one, else one page period apart.
std::vector<uint64_t> PageTimes(const std::vector<TTiffPageFacts> &facts) {
    const bool timed = !facts.empty() && std::all_of(facts.begin(), facts.end(), [](const TTiffPageFacts &f) {
        return f.TimeSeconds && std::isfinite(*f.TimeSeconds);
    });
    std::vector<uint64_t> micros;
    for (size_t i = 0; i < facts.size(); ++i) {
        if (!timed) {
            micros.push_back(i * kPageMicros);
            continue;
        }
        const double since = (*facts[i].TimeSeconds - *facts.front().TimeSeconds) * 1e6;
        micros.push_back(since > 0 ? uint64_t(std::llround(std::min(since, 1e15))) : 0);
    }
    return micros;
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

TTiffPageFacts TiffPageFacts(const std::string &description) {
    TTiffPageFacts facts;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(description));
    if (!doc.isObject())
        return facts;
    const QJsonObject o = doc.object();
    auto number = [&o](const char *key) -> std::optional<double> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            return std::nullopt;
        return v.toDouble();
    };
    facts.TimeSeconds = number("time_s");
    facts.Ta = number("ta");
    facts.Vdd = number("vdd");
    if (const auto unit = ParseTempUnit(o.value(QLatin1String("unit")).toString().toStdString()))
        facts.Unit = *unit;
    const QJsonObject display = o.value(QLatin1String("display")).toObject();
    const QJsonValue offset = display.value(QLatin1String("correction_offset"));
    const QJsonValue gain = display.value(QLatin1String("correction_gain"));
    if (offset.isDouble() && std::isfinite(offset.toDouble()))
        facts.Correction.Offset = offset.toDouble();
    // A gain of 0 (or none that is a number) could not be undone: the values stay.
    if (gain.isDouble() && std::isfinite(gain.toDouble()) && std::abs(gain.toDouble()) > 1e-9)
        facts.Correction.Gain = gain.toDouble();
    return facts;
}

TRecordPlayPanel::~TRecordPlayPanel() = default;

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
        ReportHandlerError(fWindow, Tr(TText::OpenFileFailed, fLanguageNum)
                                        .arg(QDir::toNativeSeparators(path),
                                             info.exists() ? QStringLiteral("it is a folder, not a file")
                                                           : QStringLiteral("no such file")));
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
    ClosePages();
    fStillFile.clear();
    // The module's commands come back (its other controls as the module reports).
    if (wasOpen)
        emit ModuleCommandsAllowed(true);
    ShowPlaybackState();
}

bool TRecordPlayPanel::PlayRecording(const QString &path) {
    // The file is read and checked first: one that is no recording (missing, empty,
    // cut short, unreadable, anything else) is said to be so, and the link, the
    // recording under way and whatever shows stay as they were.
    QString why;
    std::unique_ptr<TCapturePlayer::TRecording> recording = TCapturePlayer::Prepare(path, &why);
    if (!recording) {
        ReportHandlerError(fWindow,
                           Tr(TText::OpenFileFailed, fLanguageNum).arg(QDir::toNativeSeparators(path), why));
        return false;
    }
    FinishRecording();
    emit LinksMustClose();
    ClosePages();
    TCapturePlayer &player = fSession.Player();
    player.Open(std::move(recording));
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
    const bool pagesWerePlaying = PagesOpen() && fPagePlayer->IsPlaying();
    if (pagesWerePlaying)
        fPagePlayer->Pause();
    fSession.Intake().WaitIdle();
    // A TIFF: every page checked, the first one read.
    const std::string name = QFile::encodeName(path).toStdString();
    std::unique_ptr<TTemperatureTiffPages> pages;
    std::vector<TTiffPageFacts> facts;
    try {
        if (LooksLikeTiff(name)) {
            pages = std::make_unique<TTemperatureTiffPages>(name);
            for (int i = 0; i < pages->Count(); ++i)
                facts.push_back(TiffPageFacts(pages->Description(i)));
            LoadTiffPage(fImage, *pages, facts, 0);
        } else {
            fImage.LoadDatasFromTemperatureFile(name);
        }
    } catch (const std::exception &e) {
        if (wasPlaying)
            player.Play();
        if (pagesWerePlaying)
            fPagePlayer->Play();
        ReportHandlerError(fWindow, QString::fromUtf8(e.what()));
        return false;
    }
    FinishRecording();
    emit LinksMustClose();
    CloseOpenedFiles();
    // A frame decoded after the file was read has replaced it: read it once more.
    fSession.Intake().WaitIdle();
    fStillFile = path;
    if (pages && pages->Count() > 1) {
        fTiffPages = std::move(pages);
        fPageFacts = std::move(facts);
        // Paused on the first page; Play, Space and the right-arrow key go on.
        Pages()->Open(PageTimes(fPageFacts));
        cbb_PlaySpeedChange(cbb_PlaySpeed);
        const QSignalBlocker quiet(sld_Playback);
        sld_Playback->setRange(0, int(std::min<uint64_t>(fPagePlayer->Duration() / 1000, INT32_MAX)));
        sld_Playback->setPageStep(std::max(1, sld_Playback->maximum() / 10));
        sld_Playback->setSingleStep(std::max(1, sld_Playback->maximum() / 100));
        sld_Playback->setValue(0);
    } else {
        fTiffPages = std::move(pages);
        fPageFacts = std::move(facts);
        RedrawTemperatureFile();
    }
    ShowPlaybackState();
    emit NoticeHoldReset();
    emit Notice(Tr(TText::ShowingTemperatures, fLanguageNum).arg(QDir::toNativeSeparators(path)),
                kPathNoticeMs);
    return true;
}

void TRecordPlayPanel::RedrawTemperatureFile() {
    if (fStillFile.isEmpty())
        return;
    try {
        LoadShownFile();
    } catch (const std::exception &e) {
        // The file changed or went away since it was opened: the picture stays.
        fStillFile.clear();
        ClosePages();
        ShowPlaybackState();
        ReportHandlerError(fWindow, QString::fromUtf8(e.what()));
        return;
    }
    // No module is active to tick the feed: the picture is shown now.
    emit PictureWanted();
}

void TRecordPlayPanel::LoadShownFile() {
    if (fTiffPages) {
        LoadTiffPage(fImage, *fTiffPages, fPageFacts, PagesOpen() ? fPagePlayer->Page() : 0);
        return;
    }
    fImage.LoadDatasFromTemperatureFile(QFile::encodeName(fStillFile).toStdString());
}

// ---- The pages of a temperature TIFF

TPagePlayer *TRecordPlayPanel::Pages() {
    if (fPagePlayer)
        return fPagePlayer;
    fPagePlayer = new TPagePlayer(this);
    fPagePlayer->setObjectName(QStringLiteral("PagePlayer"));
    QWidget *e = fWindow;
    connect(fPagePlayer, &TPagePlayer::PageWanted, this,
            [this, e](int page) { Guarded(e, [this, page] { ShowPage(page); })(); });
    connect(fPagePlayer, &TPagePlayer::PositionChanged, this, Guarded(e, [this] { PagesPositionChanged(); }));
    connect(fPagePlayer, &TPagePlayer::Finished, this, Guarded(e, [this] { PlaybackFinished(); }));
    return fPagePlayer;
}

bool TRecordPlayPanel::PagesOpen() const {
    return fPagePlayer && fPagePlayer->IsOpen();
}

void TRecordPlayPanel::ClosePages() {
    if (fPagePlayer)
        fPagePlayer->Close();
    fTiffPages.reset();
    fPageFacts.clear();
}

void TRecordPlayPanel::ShowPage(int page) {
    if (!fTiffPages)
        return;
    try {
        LoadTiffPage(fImage, *fTiffPages, fPageFacts, page);
    } catch (const std::exception &e) {
        // A page that cannot be read (the file changed, a damaged page): playing
        // stops at the page before it.
        fPagePlayer->Pause();
        ShowPlaybackState();
        ReportHandlerError(fWindow, QString::fromUtf8(e.what()));
        return;
    }
    emit PictureWanted();
}

void TRecordPlayPanel::PagesPositionChanged() {
    if (!PagesOpen())
        return;
    if (!sld_Playback->isSliderDown()) {
        const QSignalBlocker quiet(sld_Playback);
        sld_Playback->setValue(int(std::min<uint64_t>(fPagePlayer->Position() / 1000, INT32_MAX)));
    }
    lbl_PlayPosition->setText(QStringLiteral("%1/%2 · %3")
                                  .arg(fPagePlayer->Page() + 1)
                                  .arg(fPagePlayer->Count())
                                  .arg(PlaybackClockText(fPagePlayer->Position())));
}

void TRecordPlayPanel::ShowPagesState() {
    if (!PagesOpen())
        return;
    const bool playing = fPagePlayer->IsPlaying();
    btn_PlayPause->setEnabled(true);
    btn_PlayPause->setText(Tr(playing ? TText::Pause : TText::Play, fLanguageNum));
    sld_Playback->setEnabled(true);
    fStepShortcut->setEnabled(!playing);
    fPlayShortcut->setEnabled(true);
    PagesPositionChanged();
}

// ---- Playback controls

void TRecordPlayPanel::btn_PlayPauseClick(QObject *) {
    if (PagesOpen()) {
        if (fPagePlayer->IsPlaying())
            fPagePlayer->Pause();
        else
            fPagePlayer->Play();
        ShowPlaybackState();
        return;
    }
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
    if (index < 0 || size_t(index) >= kSpeeds.size())
        return;
    fSession.Player().SetSpeed(kSpeeds[size_t(index)]);
    if (fPagePlayer)
        fPagePlayer->SetSpeed(kSpeeds[size_t(index)]);
}

void TRecordPlayPanel::sld_PlaybackChange(QObject *) {
    if (PagesOpen()) {
        fPagePlayer->Seek(uint64_t(sld_Playback->value()) * 1000);
        ShowPlaybackState();
        return;
    }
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
    if (PagesOpen()) {
        if (!fPagePlayer->IsPlaying())
            fPagePlayer->Step();
        ShowPlaybackState();
        return;
    }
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
    if (player.IsOpen() && !player.DamageText().isEmpty())
        emit Notice(Tr(TText::PlaybackDamaged, fLanguageNum).arg(player.DamageText()), -1);
    else
        emit Notice(Tr(TText::PlaybackEnd, fLanguageNum), kPathNoticeMs);
}
