/*
 * Builds the Colour tab's controls and carries each change either to the image object or to the
 * temperature display. The palette choice goes into the image's converter settings, and the
 * histogram range goes into a range-chooser callback that feeds each frame's temperatures to the
 * shared THistogramRange. The hold goes into the image's fixed limits. Unit and correction live in
 * the temperature display, loaded and saved per sensor in the settings file, and FrameShown
 * identifies the sensor again when a new calibration appears. Until SetImage gives an image, the
 * palette, range and out-of-range controls do nothing, and the fUpdating flag keeps the code's own
 * changes to the combos from acting as user choices.
 */
#include "ui/analysis/ColourTab.h"

#include "pipeline/MLX90640.h"
#include "pipeline/NamedPalettes.h"
#include "pipeline/PipelineBuffers.h"
#include "pipeline/RangeInputs.h"
#include "session/SensorIdentity.h"
#include "ui/analysis/Analysis.h"
#include "ui/support/TempDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Picks the first text when the language number is 0 and the second for any other number.
QString L(int32_t lang, const char *zh, const char *en) {
    return QString::fromUtf8(lang == 0 ? zh : en);
}

// Reads the field in the user's locale first and, failing that, in the C form with a '.' decimal
// point, so either way of writing a fraction is taken. `value` is left untouched when neither
// parse succeeds, and a non-finite number counts as a failure.
bool ReadNumber(const QLineEdit *edit, double &value) {
    bool ok = false;
    const double v = QLocale().toDouble(edit->text().trimmed(), &ok);
    if (!ok) {
        const double c = edit->text().trimmed().toDouble(&ok);
        if (ok)
            value = c;
    } else {
        value = v;
    }
    return ok && std::isfinite(value);
}

}  // namespace

TColourTab::TColourTab(TAnalysis &analysis, int32_t languageNum, QWidget *parent)
    : QWidget(parent), fAnalysis(analysis), fLanguageNum(languageNum) {
    setObjectName(QStringLiteral("tab_Colour"));
    const int32_t lang = languageNum;
    auto *form = new QFormLayout(this);

    cbb_Palette = new QComboBox(this);
    cbb_Palette->setObjectName(QStringLiteral("cbb_Palette"));
    // The combo's item index is the palette item number that PaletteChoiceOfItem and PaletteItemOf
    // map to and from the converter settings.
    for (int i = 0; i < kPaletteItems; ++i)
        cbb_Palette->addItem(QString::fromLatin1(PaletteItemName(i)));
    form->addRow(L(lang, "调色板", "Palette"), cbb_Palette);

    auto *rangeRow = new QHBoxLayout;
    chk_HistogramRange = new QCheckBox(L(lang, "自动（直方图）", "Automatic (histogram)"), this);
    chk_HistogramRange->setObjectName(QStringLiteral("chk_HistogramRange"));
    chk_HistogramRange->setToolTip(
        L(lang, "按直方图裁去最冷和最热的像素", "Clips the given share of the coldest and hottest pixels"));
    edt_ClipPercent = new QLineEdit(QStringLiteral("1"), this);
    edt_ClipPercent->setObjectName(QStringLiteral("edt_ClipPercent"));
    edt_ClipPercent->setMaximumWidth(60);
    chk_HoldRange = new QCheckBox(L(lang, "保持", "Hold"), this);
    chk_HoldRange->setObjectName(QStringLiteral("chk_HoldRange"));
    rangeRow->addWidget(chk_HistogramRange);
    rangeRow->addWidget(edt_ClipPercent);
    rangeRow->addWidget(new QLabel(QStringLiteral("%"), this));
    rangeRow->addWidget(chk_HoldRange);
    rangeRow->addStretch(1);
    form->addRow(L(lang, "温度范围", "Range"), rangeRow);
    lbl_RangeInForce = new QLabel(this);
    lbl_RangeInForce->setObjectName(QStringLiteral("lbl_RangeInForce"));
    form->addRow(L(lang, "当前范围", "In force"), lbl_RangeInForce);
    chk_OutOfRange = new QCheckBox(L(lang, "范围外像素着色（低：蓝，高：品红）",
                                     "Colour pixels outside the range (below blue, above magenta)"),
                                   this);
    chk_OutOfRange->setObjectName(QStringLiteral("chk_OutOfRange"));
    form->addRow(QString(), chk_OutOfRange);

    cbb_Unit = new QComboBox(this);
    cbb_Unit->setObjectName(QStringLiteral("cbb_Unit"));
    cbb_Unit->addItems({QStringLiteral("\u00b0C"), QStringLiteral("\u00b0F"), QStringLiteral("K")});
    form->addRow(L(lang, "单位", "Unit"), cbb_Unit);

    auto *corrRow = new QHBoxLayout;
    edt_Offset = new QLineEdit(QStringLiteral("0"), this);
    edt_Offset->setObjectName(QStringLiteral("edt_Offset"));
    edt_Gain = new QLineEdit(QStringLiteral("1"), this);
    edt_Gain->setObjectName(QStringLiteral("edt_Gain"));
    corrRow->addWidget(new QLabel(L(lang, "偏移 (°C)", "Offset (°C)"), this));
    corrRow->addWidget(edt_Offset);
    corrRow->addWidget(new QLabel(L(lang, "增益", "Gain"), this));
    corrRow->addWidget(edt_Gain);
    form->addRow(L(lang, "校正", "Correction"), corrRow);
    auto *refRow = new QHBoxLayout;
    edt_Reference = new QLineEdit(this);
    edt_Reference->setObjectName(QStringLiteral("edt_Reference"));
    btn_SetReference = new QPushButton(L(lang, "按中心读数校正", "Set from the centre reading"), this);
    btn_SetReference->setObjectName(QStringLiteral("btn_SetReference"));
    refRow->addWidget(edt_Reference);
    refRow->addWidget(btn_SetReference);
    form->addRow(L(lang, "参考温度", "Reference"), refRow);
    lbl_Correction = new QLabel(this);
    lbl_Correction->setObjectName(QStringLiteral("lbl_Correction"));
    form->addRow(QString(), lbl_Correction);

    // fUpdating is set while the code itself moves the combo, so only a user's choice reaches
    // ChoosePalette.
    connect(cbb_Palette, &QComboBox::currentIndexChanged, this, [this](int item) {
        if (!fUpdating)
            ChoosePalette(item);
    });
    connect(chk_HistogramRange, &QCheckBox::toggled, this, [this](bool on) { SetHistogramRange(on); });
    connect(edt_ClipPercent, &QLineEdit::editingFinished, this, [this] {
        double percent = 1.0;
        // Accepted shares lie in [0, 49) percent and are stored as a fraction, e.g. "2" becomes
        // 0.02. Anything else leaves the range's share as it was; the 1.0 above is only the read's
        // fallback.
        if (ReadNumber(edt_ClipPercent, percent) && percent >= 0.0 && percent < 49.0)
            fRange->SetClipShare(percent / 100.0);
    });
    connect(chk_HoldRange, &QCheckBox::toggled, this, [this](bool on) { SetHold(on); });
    // Without an image the toggle has no effect.
    connect(chk_OutOfRange, &QCheckBox::toggled, this, [this](bool on) {
        // The palette's two ends give way to the colours: with the next frame.
        if (fImage) {
            TOutOfRangeColours colours;
            colours.On = on;
            SetOutOfRangeColours(*fImage, colours);
        }
    });
    connect(cbb_Unit, &QComboBox::currentIndexChanged, this, [this] {
        if (!fUpdating)
            ApplyDisplay();
    });
    // Both fields apply the whole display (unit, offset and gain) when editing finishes.
    for (QLineEdit *edit : {edt_Offset, edt_Gain})
        connect(edit, &QLineEdit::editingFinished, this, [this] {
            if (!fUpdating)
                ApplyDisplay();
        });
    connect(btn_SetReference, &QPushButton::clicked, this, [this] {
        double reference = 0.0;
        if (ReadNumber(edt_Reference, reference))
            SetReference(reference);
    });
    // Fills the unit, correction and range labels from the display in force before any image is
    // given.
    Refresh();
}

TColourTab::~TColourTab() {
    // Takes back the chooser that captures this tab's range, so the image no longer runs it once
    // the tab is gone.
    if (fImage && fHistogramOn)
        SetRangeChooser(*fImage, nullptr);
}

void TColourTab::SetImage(TMLX90640 *image) {
    // Moving to another image takes the histogram chooser off the old one. The new image gets it
    // below if the histogram range is on.
    if (fImage && fImage != image && fHistogramOn)
        SetRangeChooser(*fImage, nullptr);
    fImage = image;
    if (fImage) {
        // Sets the combo to the palette the image already uses, without that counting as a choice.
        const int item = PaletteItemOf(fImage->GetTempToColorConverMeth(), fImage->GetGrayColor_SubMeth(),
                                       GrayToContinuColor_ClassNum.load());
        fUpdating = true;
        cbb_Palette->setCurrentIndex(item);
        fUpdating = false;
        ApplyHistogramChooser();
    }
}

void TColourTab::SetSettingsFile(const QString &file) {
    // An empty file leaves the display as it is. Otherwise the stored unit and correction of the
    // current sensor replace it.
    fSettingsFile = file;
    if (!file.isEmpty())
        SetTempDisplay(LoadTempDisplay(file, fSensor));
    Refresh();
    emit RedrawRequested();
}

void TColourTab::FrameShown(const TMLX90640Published &frame) {
    // The calibration record's address identifies it: the sensor is looked up again only when a
    // frame arrives with a record other than the last one seen.
    const void *calibration = frame.Raw ? frame.Raw->Params.get() : nullptr;
    // A still from a temperature file carries no calibration: the sensor stays.
    if (!calibration || calibration == fCalibrationSeen)
        return;
    fCalibrationSeen = calibration;
    // Without an image the sensor becomes unknown (empty).
    SetSensor(fImage ? SensorIdentity(fImage->GetEEPROMArr()) : QString());
}

void TColourTab::SetSensor(const QString &sensor) {
    // The same sensor again changes nothing, so repeated frames of one module neither reload the
    // display nor redraw.
    if (sensor == fSensor)
        return;
    fSensor = sensor;
    TTempDisplay d;
    if (fSettingsFile.isEmpty()) {
        d.Unit = TempDisplay().Unit;  // nothing kept: the new sensor starts uncorrected
        d.Sensor = sensor;
    } else {
        // With a settings file, the sensor's stored unit and correction are taken.
        d = LoadTempDisplay(fSettingsFile, sensor);
    }
    SetTempDisplay(d);
    Refresh();
    emit RedrawRequested();
}

void TColourTab::ChoosePalette(int item) {
    const auto choice = PaletteChoiceOfItem(item);
    // An item without a palette choice, or no image, leaves everything unchanged.
    if (!choice || !fImage)
        return;
    // As the classic list does: the converter first, then the palette or variant.
    fImage->SetTempToColorConverMeth(choice->Method);
    // The grey-scale converter takes the palette as its sub-method. The other converters read the
    // class number from the shared GrayToContinuColor_ClassNum.
    if (choice->Method == CM_GrayColor)
        fImage->SetGrayColor_SubMeth(choice->Palette);
    else
        GrayToContinuColor_ClassNum.store(choice->ClassNum);
    // Sets the combo when the choice came from a caller rather than from the combo itself.
    fUpdating = true;
    cbb_Palette->setCurrentIndex(item);
    fUpdating = false;
}

void TColourTab::ApplyHistogramChooser() {
    if (!fImage)
        return;
    if (!fHistogramOn) {
        SetRangeChooser(*fImage, nullptr);
        return;
    }
    // The smoothing starts afresh each time the chooser is installed.
    fRange->Reset();
    // The lambda holds its own copy of the shared pointer, so the range object lives as long as
    // the image keeps the chooser. When the range's update gives no limits, the chooser reports
    // false and sets none.
    SetRangeChooser(*fImage, [range = fRange](const double *temps, int count, double &lower, double &upper) {
        const auto r = range->Update(temps, size_t(count));
        if (!r)
            return false;
        lower = r->Lower;
        upper = r->Upper;
        return true;
    });
}

void TColourTab::SetHistogramRange(bool on) {
    // Returning early on an unchanged state also ends the round trip through the checkbox's
    // toggled signal when the box is set below.
    if (on == fHistogramOn)
        return;
    fHistogramOn = on;
    if (fImage) {
        // The histogram range works through the automatic range; switched off, the
        // automatic switch goes back to where the user had it.
        if (on) {
            fAutoBeforeHistogram = fImage->GetTemperature_UpLowAuto();
            // While the range is held, the hold owns the automatic switch, so it is left alone
            // here.
            if (!fHeld)
                fImage->SetTemperature_UpLowAuto(true);
        } else if (!fHeld) {
            fImage->SetTemperature_UpLowAuto(fAutoBeforeHistogram);
        }
    }
    ApplyHistogramChooser();
    if (chk_HistogramRange->isChecked() != on)
        chk_HistogramRange->setChecked(on);
}

void TColourTab::SetHold(bool on) {
    // Without an image the hold is not taken.
    if (on == fHeld || !fImage)
        return;
    fHeld = on;
    if (on) {
        // Whatever range is in force - fixed, automatic or from the histogram - stays:
        // the limits of the frame on screen, the automatic range off meanwhile.
        const auto frame = fShownFrame ? fShownFrame() : fImage->GetPublished();
        fAutoBeforeHold = fImage->GetTemperature_UpLowAuto();
        fImage->SetTemperature_UpLowAuto(false);
        // Example: with the frame on screen at 18.0 … 35.0, the image gets those two values as
        // fixed limits and the histogram range is held at the same pair.
        if (frame) {
            fImage->SetTemperature_LowerLimit(frame->Temperature_LowerLimit);
            fImage->SetTemperature_UpperLimit(frame->Temperature_UpperLimit);
            fRange->Hold({frame->Temperature_LowerLimit, frame->Temperature_UpperLimit});
        }
    } else {
        fRange->Release();
        // On release the automatic range is on when the histogram range is on, else as it was
        // before the hold.
        fImage->SetTemperature_UpLowAuto(fHistogramOn || fAutoBeforeHold);
    }
    if (chk_HoldRange->isChecked() != on)
        chk_HoldRange->setChecked(on);
    Refresh();
}

bool TColourTab::SetReference(double reference) {
    const auto frame = fShownFrame ? fShownFrame() : (fImage ? fImage->GetPublished() : nullptr);
    // Needs at least 32 entries in the outer list and 24 in the entry at index 16. Otherwise the
    // call counts as having no frame and changes nothing.
    if (!frame || frame->Pixs_Origin.size() < 32 || frame->Pixs_Origin[16].size() < 24)
        return false;
    // The centre readout's pixel, as the window's centre marker reads it.
    const double measured = frame->Pixs_Origin[15][12].Temperature;
    TTempDisplay d = TempDisplay();
    // The reference is given in the unit shown, so it is brought to Celsius before the offset is
    // worked out. The gain in force is kept.
    const double referenceC = CelsiusFrom(d.Unit, reference);
    d.Correction = TTempCorrection::FromReference(measured, referenceC, d.Correction.Gain);
    d.Sensor = fSensor;
    SetTempDisplay(d);
    // Saved only when a settings file is set; otherwise the correction lives only in the display
    // in force.
    if (!fSettingsFile.isEmpty())
        SaveTempDisplay(fSettingsFile, d);
    Refresh();
    emit RedrawRequested();
    return true;
}

void TColourTab::ApplyDisplay() {
    TTempDisplay d = TempDisplay();
    // max(0) maps the -1 of an empty combo to the first unit.
    d.Unit = static_cast<TTempUnit>(std::max(0, cbb_Unit->currentIndex()));
    double offset = d.Correction.Offset, gain = d.Correction.Gain;
    // An unreadable offset keeps the current one.
    if (ReadNumber(edt_Offset, offset))
        d.Correction.Offset = offset;
    // The gain must also be above zero, so "0" or "-1" keeps the current gain.
    if (ReadNumber(edt_Gain, gain) && gain > 0.0)
        d.Correction.Gain = gain;
    d.Sensor = fSensor;
    SetTempDisplay(d);
    if (!fSettingsFile.isEmpty())
        SaveTempDisplay(fSettingsFile, d);
    Refresh();
    emit RedrawRequested();
}

void TColourTab::Refresh() {
    const TTempDisplay &d = TempDisplay();
    // The flag keeps the setting of the unit combo from firing ApplyDisplay and writing the
    // display back.
    fUpdating = true;
    cbb_Unit->setCurrentIndex(int(d.Unit));
    // A field being edited is not overwritten, so typing is not lost when a refresh comes in
    // between.
    if (!edt_Offset->hasFocus())
        edt_Offset->setText(QLocale().toString(d.Correction.Offset, 'f', 2));
    if (!edt_Gain->hasFocus())
        edt_Gain->setText(QLocale().toString(d.Correction.Gain, 'f', 3));
    fUpdating = false;
    QString text = CorrectionText();
    if (text.isEmpty())
        text = L(fLanguageNum, "无校正", "No correction");
    // Whose correction it is: each sensor keeps its own.
    if (!fSensor.isEmpty())
        text += L(fLanguageNum, "（传感器 %1）", " (sensor %1)").arg(fSensor);
    lbl_Correction->setText(text);
    // With no frame available, the range label keeps its previous text.
    const auto frame = fShownFrame ? fShownFrame() : (fImage ? fImage->GetPublished() : nullptr);
    if (frame) {
        const QLocale locale;
        // The limits are shown in the display unit with one decimal, e.g. "18.0 … 35.0" followed
        // by the unit sign.
        lbl_RangeInForce->setText(QStringLiteral("%1 … %2 %3")
                                      .arg(locale.toString(ShownTemp(frame->Temperature_LowerLimit), 'f', 1),
                                           locale.toString(ShownTemp(frame->Temperature_UpperLimit), 'f', 1),
                                           TempUnitSign()));
    }
}
