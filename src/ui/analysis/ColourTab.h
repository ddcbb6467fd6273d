#pragma once
// The "Colour" tab of the analysis window: what a thermographer sets to make the
// picture show the subject - every palette by name (the classic list's thirteen and
// Iron, Rainbow high contrast, White hot, Black hot, Arctic, Lava), the colour range
// from the frame's histogram (a share of the coldest and hottest pixels clipped,
// smoothed over frames), a hold that freezes the range in force, the range in force,
// colours for the pixels outside it, the unit temperatures are shown in and the
// module's correction against a reference reading. Nothing here changes the main
// window until the user changes it.

#include "analysis/ColourRange.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAnalysis;
class TMLX90640;
struct TMLX90640Published;

class TColourTab : public QWidget {
    Q_OBJECT
public:
    TColourTab(TAnalysis &analysis, int32_t languageNum, QWidget *parent = nullptr);
    ~TColourTab() override;

    // The image object the palette and range go to (none: the controls do nothing).
    void SetImage(TMLX90640 *image);
    // The frame on screen, whose range is the one in force.
    void SetShownFrameSource(std::function<std::shared_ptr<const TMLX90640Published>()> source) {
        fShownFrame = std::move(source);
    }
    // The file the unit and correction are kept in (loaded now when it exists, written
    // on every change); empty: not kept.
    void SetSettingsFile(const QString &file);
    // The range in force and the correction as they are now.
    void Refresh();
    // A frame on screen: when it was computed with a calibration not seen before, its
    // sensor's own correction is taken (none when it has none).
    void FrameShown(const TMLX90640Published &frame);
    // The sensor whose correction is in force and set from now on (empty: none known).
    void SetSensor(const QString &sensor);
    const QString &Sensor() const { return fSensor; }

    // The controls' actions (the tests drive them by their controls too).
    void ChoosePalette(int item);
    void SetHistogramRange(bool on);
    void SetHold(bool on);
    // Sets the offset so that the reading at the picture's centre reads `reference`
    // (in the unit shown); false when no frame is on screen.
    bool SetReference(double reference);

signals:
    // The picture must be drawn again (out-of-range colours, unit or correction changed).
    void RedrawRequested();

private:
    void ApplyDisplay();
    void ApplyHistogramChooser();

    TAnalysis &fAnalysis;
    int32_t fLanguageNum;
    TMLX90640 *fImage = nullptr;
    std::function<std::shared_ptr<const TMLX90640Published>()> fShownFrame;
    QString fSettingsFile;
    QString fSensor;
    const void *fCalibrationSeen = nullptr;  // the record of the last frame's calibration
    std::shared_ptr<THistogramRange> fRange = std::make_shared<THistogramRange>();
    bool fHistogramOn = false;
    bool fHeld = false;
    bool fAutoBeforeHold = false;
    bool fAutoBeforeHistogram = false;
    bool fUpdating = false;

    QComboBox *cbb_Palette = nullptr;
    QCheckBox *chk_HistogramRange = nullptr;
    QLineEdit *edt_ClipPercent = nullptr;
    QCheckBox *chk_HoldRange = nullptr;
    QLabel *lbl_RangeInForce = nullptr;
    QCheckBox *chk_OutOfRange = nullptr;
    QComboBox *cbb_Unit = nullptr;
    QLineEdit *edt_Offset = nullptr;
    QLineEdit *edt_Gain = nullptr;
    QLineEdit *edt_Reference = nullptr;
    QPushButton *btn_SetReference = nullptr;
    QLabel *lbl_Correction = nullptr;
};
