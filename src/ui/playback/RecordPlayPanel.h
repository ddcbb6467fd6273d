#pragma once
// Record and play (group grp_RecordPlay): btn_Record writes what the module sends to
// a capture file in the save folder; btn_OpenCapture opens a recording and plays it
// through the same intake, decoder and sensor image object as a module (btn_PlayPause
// or Space, cbb_PlaySpeed, sld_Playback, the right-arrow key while paused), or shows
// a temperature file as a still picture. Module commands are off while a recording is
// open; connecting a port closes it.
//
// The panel owns its controls and the Space and right-arrow keys. Outward it tells
// only by signals: status panel 6's notices, the module links that must close before
// a file plays, whether module commands are allowed, and that the image object holds
// a picture to show now.

#include "pipeline/TempUnits.h"
#include "pipeline/TemperatureTiff.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QShortcut;
class QSlider;
class QTimer;
class QWidget;
class TMLX90640;
class TModuleSession;
class TPagePlayer;

// What a temperature TIFF page's description says of it (the export writes them):
// its time from the recording's start, the sensor's ambient and supply voltage.
struct TTiffPageFacts {
    std::optional<double> TimeSeconds;
    std::optional<double> Ta;
    std::optional<double> Vdd;
    // The unit the page's temperatures (and ta) are in, and the correction they were
    // written with ("unit", display "correction_offset" and "correction_gain"): a page
    // exported in °F or K, or corrected, is read back to the computed °C.
    TTempUnit Unit = TTempUnit::Celsius;
    TTempCorrection Correction;
    // The page's value as computed: the unit and correction undone.
    double Computed(double value) const {
        return (CelsiusFrom(Unit, value) - Correction.Offset) / Correction.Gain;
    }
};
// Reads them from a page's ImageDescription (a JSON object); nothing for any other text.
TTiffPageFacts TiffPageFacts(const std::string &description);

// "1:05" / "1:02:05": the recording's and the playback's clock.
QString PlaybackClockText(uint64_t micros);

class TRecordPlayPanel : public QObject {
    Q_OBJECT
public:
    // The group goes into `container` at its stored place; the keys, dialogs and error
    // messages belong to `window`, the panel's parent. `programFolder` tells the
    // program's folder (followed by "/") when a recording starts. `session` and
    // `image` must outlive the panel.
    TRecordPlayPanel(QWidget *container, TModuleSession &session, TMLX90640 &image,
                     std::function<QString()> programFolder, QWidget *window);
    ~TRecordPlayPanel() override;

    QGroupBox *Group() const { return grp_RecordPlay; }
    // The language of the panel's captions and messages: 0 Chinese, else English.
    void UpdateLanguageShow(int32_t lanNum);

    // ---- Handlers, connected in the constructor.
    void btn_RecordClick(QObject *Sender);
    void btn_OpenCaptureClick(QObject *Sender);
    void btn_PlayPauseClick(QObject *Sender);
    void cbb_PlaySpeedChange(QObject *Sender);
    void sld_PlaybackChange(QObject *Sender);
    // Paused: plays on until the next picture is shown (the right-arrow key).
    void StepPlaybackFrame();

    // Opens `path` as btn_OpenCapture does once a file is chosen: a temperature file
    // (".txt" without the capture magic, or a temperature TIFF) is shown, anything
    // else is played as a recording. False, with the error shown, when it could not
    // be opened.
    bool OpenFile(const QString &path);
    bool PlayRecording(const QString &path);
    bool ShowTemperatureFile(const QString &path);
    // The temperature file on show (empty when none).
    QString GetShownTemperatureFile() const { return fStillFile; }
    // Who picks the file for btn_OpenCapture; by default a file dialog. Returning an
    // empty text cancels.
    void SetOpenFileChooser(std::function<QString()> chooser) { fChooseFile = std::move(chooser); }
    // Recordings from now on are named MLX_REC_<name>_YYYYMMDDHHMMSS.kvc (empty: no name,
    // the default): one window recording several modules keeps their files apart.
    // Characters a file name should not hold become "_".
    void SetRecordingName(const QString &name);

public slots:
    // Ctrl+R and Ctrl+O (the form's keys): the button's handler, when it is enabled.
    void RecordKeyPressed();
    void OpenKeyPressed();
    // A display option changed: the temperature file on show is drawn again.
    void RedrawTemperatureFile();
    // A port is about to connect: playback and the temperature file on show close.
    void CloseOpenedFiles();
    // The recording's time, frames and size, or the last file's name (once a second
    // while recording).
    void UpdateRecordInfo();
    // Captions and enabled states that follow playback, recording and the module's
    // link: btn_Record records only while a module's link is open (and stops a
    // recording whenever one runs).
    void ShowPlaybackState();
    // Frames come from the module (true), or no longer: a recording then says that it
    // waits for the module.
    void SetModuleLive(bool live);

signals:
    // Status panel 6: `text`, kept for `holdMs` milliseconds (-1: until the next one).
    void Notice(const QString &text, int holdMs);
    // A file now shows: a held lost-connection notice gives way to the next ones.
    void NoticeHoldReset();
    // A file is about to play or show: the module links must close first.
    void LinksMustClose();
    // Module commands are off while a recording is open (false), and may come back
    // when it closes (true).
    void ModuleCommandsAllowed(bool allowed);
    // The sensor image object holds a picture to show now (a temperature file was
    // read, or a paused recording stepped or sought): no module ticks the feed.
    void PictureWanted();

private:
    void Build(QWidget *container, QWidget *window);
    void Connect();
    void FinishRecording();
    void RecordingFailed(const QString &why);
    void PlaybackPositionChanged();
    void PlaybackFinished();
    // A module's link is open and no recording plays: there is something to record.
    bool CanRecord() const;
    // A temperature TIFF of several pages steps and plays with the same controls as a
    // recording (TPagePlayer decides which page shows when).
    TPagePlayer *Pages();
    bool PagesOpen() const;
    void ClosePages();
    void ShowPage(int page);
    void PagesPositionChanged();
    // The play controls while pages are open (the end of ShowPlaybackState).
    void ShowPagesState();
    // The temperature file on show drawn again: its page, for a TIFF.
    void LoadShownFile();

    TModuleSession &fSession;
    TMLX90640 &fImage;
    std::function<QString()> fProgramFolder;
    QString fRecordingName;  // part of each recording's file name; empty: none
    QWidget *fWindow;
    int32_t fLanguageNum = 1;
    // The temperature file on show; empty while frames come from a module or a recording.
    QString fStillFile;
    std::function<QString()> fChooseFile;
    // The temperature TIFF on show (any number of pages), what each page says of itself,
    // and its page player (made on first use; open for two pages or more).
    std::unique_ptr<TTemperatureTiffPages> fTiffPages;
    std::vector<TTiffPageFacts> fPageFacts;
    TPagePlayer *fPagePlayer = nullptr;

    QGroupBox *grp_RecordPlay = nullptr;
    QPushButton *btn_Record = nullptr;
    QLabel *lbl_RecordInfo = nullptr;
    QPushButton *btn_OpenCapture = nullptr;
    QPushButton *btn_PlayPause = nullptr;
    QComboBox *cbb_PlaySpeed = nullptr;
    QSlider *sld_Playback = nullptr;
    QLabel *lbl_PlayPosition = nullptr;
    QShortcut *fStepShortcut = nullptr;  // the right-arrow key while paused
    QShortcut *fPlayShortcut = nullptr;  // Space while a recording is open
    QTimer *fRecordClock = nullptr;      // 1 s while recording: lbl_RecordInfo
    bool fModuleLive = true;
};
