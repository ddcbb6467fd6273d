/*
 * Builds the picture-computation group and turns each of its controls into a setting on the shared
 * TMLX90640 object. The constructor builds the controls, then connects each one to a handler that
 * writes its setting straight into the object. A second set of connections, made after the
 * handlers, emits StillPictureOptionChanged so that a still picture is drawn again. The
 * temperature range is typed in the display unit and stored as computed °C. ShowRangeInForce
 * writes the range the object is using back into the edits. ApplyStartDefaults sets the object's
 * starting values directly, without going through the controls.
 */
#include "ui/liveview/DisplayOptionsPanel.h"

#include "pipeline/MLX90640.h"
#include "pipeline/PipelineBuffers.h"
#include "ui/support/Convert.h"
#include "ui/support/TempDisplay.h"
#include "ui/widgets/ComboUtil.h"
#include "ui/widgets/ControlFactory.h"
#include "ui/widgets/ControlTexts.h"
#include "ui/widgets/HandlerWiring.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <cmath>

// Display option handlers: see the header.

namespace {

// The picture-computation group (as tall as the readouts beside it).
constexpr int kCalcGroupHeight = 180;

// Interpolation list index to method: 0 linear, 1 quadratic, anything else cubic.
TInterMethod InterMethodOfIndex(int index) {
    // No selection (-1) and every index past 1 fall through to cubic.
    switch (index) {
    case 0: return IM_Poly1;
    case 1: return IM_Poly2;
    default: return IM_Poly3;
    }
}

}  // namespace

TDisplayOptionsPanel::TDisplayOptionsPanel(QWidget *container, TMLX90640 &image, QObject *parent)
    : QObject(parent), fImage(image) {
    // Build must run before Connect, because the connections need the controls. The container is
    // passed on as errorParent to every wiring call.
    setObjectName(QStringLiteral("DisplayOptionsPanel"));
    Build(container);
    Connect(container);
}

void TDisplayOptionsPanel::Build(QWidget *container) {
    // Five rows, 29 pixels apart: the English captions of the filter, correction and
    // target controls need more than the four rows of the Chinese layout hold. The
    // group keeps its place and width; it is 8 pixels taller.
    grp_CalcAndShow = NewGroup(container, "grp_CalcAndShow", QRect(752, 505, 409, kCalcGroupHeight));
    QWidget *g = grp_CalcAndShow;
    // Each row is 29 pixels below the last. The fifth starts at 146, so a 28-pixel control there
    // leaves 6 pixels at the bottom of the 180-pixel group.
    constexpr int row1 = 30, row2 = 59, row3 = 88, row4 = 117, row5 = 146;
    constexpr int check = 5;  // a 17-pixel check box centred on a 28-pixel row
    constexpr int label = 4;

    chk_Mirror_LR = NewCheck(g, "chk_Mirror_LR", QRect(8, row1 + check, 84, 17), true);
    // FormCreate selects "伪彩2" (index 1) once the object has its defaults.
    cbb_GrayColor_SubMeth = NewList(g, "cbb_GrayColor_SubMeth", QRect(98, row1, 96, 28), -1);
    lbl_Emissivity_Text = NewLabel(g, "lbl_Emissivity_Text", 198, row1 + label);
    edt_Emissivity = NewEdit(g, "edt_Emissivity", QRect(264, row1, 39, 28), QStringLiteral("0.95"));
    cbb_PixsType = NewList(g, "cbb_PixsType", QRect(306, row1, 96, 28), 0);

    lbl_InterMethodFirst_Text = NewLabel(g, "lbl_InterMethodFirst_Text", 8, row2 + label);
    cbb_InterMethodFirst = NewList(g, "cbb_InterMethodFirst", QRect(98, row2, 96, 28), 0);
    lbl_InterMethodSecond_Text = NewLabel(g, "lbl_InterMethodSecond_Text", 216, row2 + label);
    cbb_InterMethodSecond = NewList(g, "cbb_InterMethodSecond", QRect(306, row2, 96, 28), 0);

    chk_Temperature_UpLowAuto =
        NewCheck(g, "chk_Temperature_UpLowAuto", QRect(8, row3 + check, 214, 17), false);
    edt_Temperature_Lower =
        NewEdit(g, "edt_Temperature_Lower", QRect(226, row3, 54, 28), QStringLiteral("0"));
    edt_Temperature_Upper =
        NewEdit(g, "edt_Temperature_Upper", QRect(284, row3, 54, 28), QStringLiteral("35"), true);

    chk_Filter = NewCheck(g, "chk_Filter", QRect(8, row4 + check, 62, 17), false);
    cbb_FilterMethod = NewList(g, "cbb_FilterMethod", QRect(72, row4, 84, 28), 0);
    edt_FilterPixCount =
        NewEdit(g, "edt_FilterPixCount", QRect(160, row4, 34, 28), QStringLiteral("5"), true);
    edt_Sigma = NewEdit(g, "edt_Sigma", QRect(198, row4, 34, 28), QStringLiteral("1.5"));
    // Sigma applies only to filter method 2, which is when cbb_FilterMethodChange enables this
    // edit.
    edt_Sigma->setEnabled(false);
    chk_brokenPixelsCorr = NewCheck(g, "chk_brokenPixelsCorr", QRect(240, row4 + check, 162, 17), true);

    chk_ShowTarget = NewCheck(g, "chk_ShowTarget", QRect(8, row5 + check, 110, 17), false);
    edt_TargetSize = NewEdit(g, "edt_TargetSize", QRect(120, row5, 41, 28), QStringLiteral("24"));
    // Enabled only by chk_ShowTargetClick; edt_TextHeight likewise only by
    // chk_ShowTarget_TextClick.
    edt_TargetSize->setEnabled(false);
    chk_ShowTarget_Text = NewCheck(g, "chk_ShowTarget_Text", QRect(172, row5 + check, 62, 17), false);
    edt_TextHeight = NewEdit(g, "edt_TextHeight", QRect(236, row5, 41, 28), QStringLiteral("24"));
    edt_TextHeight->setEnabled(false);
    // Hidden, so the user cannot change it; only a change of its index from code reaches
    // cbb_ScaleChange.
    cbb_Scale = NewList(g, "cbb_Scale", QRect(315, 126, 73, 28), 0);
    cbb_Scale->setVisible(false);
}

void TDisplayOptionsPanel::Connect(QWidget *errorParent) {
    QWidget *e = errorParent;
    OnListChange(e, this, cbb_PixsType, &TDisplayOptionsPanel::cbb_PixsTypeChange);
    OnToggle(e, this, chk_Mirror_LR, &TDisplayOptionsPanel::chk_Mirror_LRClick);
    OnTextChange(e, this, edt_Emissivity, &TDisplayOptionsPanel::edt_EmissivityChange);
    OnListChange(e, this, cbb_GrayColor_SubMeth, &TDisplayOptionsPanel::cbb_GrayColor_SubMethChange);
    OnListChange(e, this, cbb_InterMethodFirst, &TDisplayOptionsPanel::cbb_InterMethodFirstChange);
    OnListChange(e, this, cbb_InterMethodSecond, &TDisplayOptionsPanel::cbb_InterMethodSecondChange);
    OnToggle(e, this, chk_Temperature_UpLowAuto, &TDisplayOptionsPanel::chk_Temperature_UpLowAutoClick);
    OnTextChange(e, this, edt_Temperature_Lower, &TDisplayOptionsPanel::edt_Temperature_LowerChange);
    OnTextChange(e, this, edt_Temperature_Upper, &TDisplayOptionsPanel::edt_Temperature_UpperChange);
    OnToggle(e, this, chk_brokenPixelsCorr, &TDisplayOptionsPanel::chk_brokenPixelsCorrClick);
    OnToggle(e, this, chk_Filter, &TDisplayOptionsPanel::chk_FilterClick);
    OnListChange(e, this, cbb_FilterMethod, &TDisplayOptionsPanel::cbb_FilterMethodChange);
    OnTextChange(e, this, edt_FilterPixCount, &TDisplayOptionsPanel::edt_FilterPixCountChange);
    OnTextChange(e, this, edt_Sigma, &TDisplayOptionsPanel::edt_SigmaChange);
    OnToggle(e, this, chk_ShowTarget, &TDisplayOptionsPanel::chk_ShowTargetClick);
    OnToggle(e, this, chk_ShowTarget_Text, &TDisplayOptionsPanel::chk_ShowTarget_TextClick);
    OnListChange(e, this, cbb_Scale, &TDisplayOptionsPanel::cbb_ScaleChange);

    // A still picture is drawn again with the option changed, after the option's own
    // handler (connected above): no frame comes to show it.
    auto changed = [this] { emit StillPictureOptionChanged(); };
    // Qt calls a signal's slots in the order they were connected, which is what runs the redraw
    // after the handler. Mirror, pixel correction, emissivity and the scale list are not in these
    // lists and ask for no redraw.
    for (QCheckBox *box : {chk_Temperature_UpLowAuto, chk_Filter, chk_ShowTarget, chk_ShowTarget_Text})
        connect(box, &QCheckBox::toggled, this, changed);
    for (QLineEdit *edit : {edt_Temperature_Lower, edt_Temperature_Upper, edt_FilterPixCount, edt_Sigma})
        connect(edit, &QLineEdit::textChanged, this, changed);
    for (QComboBox *box :
         {cbb_PixsType, cbb_GrayColor_SubMeth, cbb_InterMethodFirst, cbb_InterMethodSecond, cbb_FilterMethod})
        ConnectComboChange(box, errorParent, changed);
}

// Read from the check box at each call, so callers get its state at that moment.
bool TDisplayOptionsPanel::ShowTargets() const {
    return chk_ShowTarget->isChecked();
}

bool TDisplayOptionsPanel::ShowTargetNames() const {
    return chk_ShowTarget_Text->isChecked();
}

TMarkParams TDisplayOptionsPanel::MarkParams() const {
    // Read at every call, also while the two edits are disabled.
    return MarkParamsFromTexts(edt_TargetSize->text(), edt_TextHeight->text());
}

void TDisplayOptionsPanel::SelectStartPalette() {
    SelectItemQuiet(cbb_GrayColor_SubMeth, 1);
}

// Index 0 is temperature. Any other index, including none, selects the image type, which also
// forces the automatic range.
void TDisplayOptionsPanel::cbb_PixsTypeChange(QObject *) {
    if (ItemIndex(cbb_PixsType) == 0) {
        fImage.SetPixsType(PXT_Temp);
    } else {
        fImage.SetPixsType(PXT_Image);
        // Runs chk_Temperature_UpLowAutoClick when the state actually changes.
        chk_Temperature_UpLowAuto->setChecked(true);
    }
}

void TDisplayOptionsPanel::chk_Mirror_LRClick(QObject *) {
    fImage.SetMirror_LR(chk_Mirror_LR->isChecked());
}

void TDisplayOptionsPanel::edt_EmissivityChange(QObject *) {
    const QString text = edt_Emissivity->text();
    // An empty box leaves the emissivity as it was, so clearing the text before typing a new value
    // does not reach the object.
    if (text.isEmpty())
        return;
    double value = 0.0;
    if (TryStrToFloat(text, value))  // a text that is no number is ignored silently
        fImage.SetEmissivity(value);
}

void TDisplayOptionsPanel::cbb_GrayColor_SubMethChange(QObject *) {
    const int index = ItemIndex(cbb_GrayColor_SubMeth);
    TMLX90640 *mlx = &fImage;
    // Indexes 0 to 9 are the grey-colour sub-methods, passed through as the enum value. Indexes 10
    // to 12 switch to continuous colour with a class count of index minus 9, so 11 gives 2. Any
    // other index, such as -1, changes nothing.
    if (index >= 0 && index <= 9) {
        mlx->SetTempToColorConverMeth(CM_GrayColor);
        mlx->SetGrayColor_SubMeth(static_cast<TGrayColor_SubMeth>(index));
    } else if (index >= 10 && index <= 12) {
        mlx->SetTempToColorConverMeth(CM_ContinuColor);
        // The class count goes into the shared atomic, not into the object.
        GrayToContinuColor_ClassNum.store(index - 9);
    }
}

void TDisplayOptionsPanel::cbb_InterMethodFirstChange(QObject *) {
    fImage.SetInterMethodFirst(InterMethodOfIndex(ItemIndex(cbb_InterMethodFirst)));
}

void TDisplayOptionsPanel::cbb_InterMethodSecondChange(QObject *) {
    fImage.SetInterMethodSecond(InterMethodOfIndex(ItemIndex(cbb_InterMethodSecond)));
}

void TDisplayOptionsPanel::ApplyTypedTemperatureRange() {
    // The lower limit is stored before the upper text is converted: when only the
    // upper text is no number, the lower limit has already changed.
    // Typed in the unit shown, corrected; the object colours the computed °C.
    fImage.SetTemperature_LowerLimit(ComputedTemp(StrToFloat(edt_Temperature_Lower->text())));
    fImage.SetTemperature_UpperLimit(ComputedTemp(StrToFloat(edt_Temperature_Upper->text())));
}

// Shows the range the object is using, such as automatic limits, in the display unit with one
// decimal.
void TDisplayOptionsPanel::ShowRangeInForce(double lower, double upper) {
    const auto show = [](QLineEdit *edit, double computed) {
        if (edit->hasFocus())
            return;  // the user is typing
        const double shown = ShownTemp(computed);
        double typed = 0.0;
        // Values within 0.05 count as the same. A box saying 35 is left alone for 35.02, but
        // rewritten to 35.1 for 35.1.
        if (TryStrToFloat(edit->text(), typed) && std::fabs(typed - shown) < 0.05)
            return;  // it already says so (the typed "35" of a fixed range stays)
        // Blocking the edit's signals keeps the rewrite from running edt_Temperature_LowerChange
        // and the redraw. Otherwise the shown value would be fed back into the object as a typed
        // range.
        const QSignalBlocker quiet(edit);
        edit->setText(FormatFixed(shown, 1));
    };
    show(edt_Temperature_Lower, lower);
    show(edt_Temperature_Upper, upper);
}

void TDisplayOptionsPanel::chk_Temperature_UpLowAutoClick(QObject *) {
    // Whichever box sent the click (also the hidden chk_DouFrameUpdate), the
    // automatic range follows chk_Temperature_UpLowAuto.
    const bool automatic = chk_Temperature_UpLowAuto->isChecked();
    fImage.SetTemperature_UpLowAuto(automatic);
    // Switching automatic off puts the typed range back in force at once, provided both boxes hold
    // text.
    if (!automatic && !edt_Temperature_Lower->text().isEmpty() && !edt_Temperature_Upper->text().isEmpty())
        ApplyTypedTemperatureRange();
}

void TDisplayOptionsPanel::edt_Temperature_LowerChange(QObject *) {
    // While the range is automatic, typing is only shown, not applied.
    // chk_Temperature_UpLowAutoClick applies it when automatic is switched off.
    if (fImage.GetTemperature_UpLowAuto())
        return;
    // Both limits are needed, so clearing either box while editing keeps the previous range in
    // force.
    if (edt_Temperature_Lower->text().isEmpty() || edt_Temperature_Upper->text().isEmpty())
        return;
    ApplyTypedTemperatureRange();
}

// A change in either box reapplies both limits in the same way.
void TDisplayOptionsPanel::edt_Temperature_UpperChange(QObject *Sender) {
    edt_Temperature_LowerChange(Sender);
}

void TDisplayOptionsPanel::chk_brokenPixelsCorrClick(QObject *) {
    fImage.SetBrokenPixsCorr(chk_brokenPixelsCorr->isChecked());
}

void TDisplayOptionsPanel::chk_FilterClick(QObject *) {
    fImage.SetFilter(chk_Filter->isChecked());
}

void TDisplayOptionsPanel::cbb_FilterMethodChange(QObject *) {
    const int index = ItemIndex(cbb_FilterMethod);
    // The list index goes to the object unmapped, so the list's order must follow the object's
    // method numbering.
    fImage.SetFilterMethod(index);
    edt_Sigma->setEnabled(index == 2);
}

void TDisplayOptionsPanel::edt_FilterPixCountChange(QObject *) {
    const QString text = edt_FilterPixCount->text();
    if (text.isEmpty())
        return;
    // Even counts are raised to the next odd one: 4 becomes 5, while 9 stays 9.
    int32_t n = StrToInt(text);
    if (n % 2 == 0)  // the filter window needs a centre pixel
        n = n + 1;
    fImage.SetFilterPixsCount(n);
}

void TDisplayOptionsPanel::edt_SigmaChange(QObject *) {
    const QString text = edt_Sigma->text();
    if (text.isEmpty())
        return;
    const double sigma = StrToFloat(text);
    // A sigma of zero or less, such as the 0 typed on the way to 0.8, is ignored and the previous
    // sigma is kept.
    if (sigma > 0)
        fImage.SetGaussSigma(sigma);
}

void TDisplayOptionsPanel::chk_ShowTargetClick(QObject *) {
    // Only enables the edit. Whether markers are drawn is read through ShowTargets.
    edt_TargetSize->setEnabled(chk_ShowTarget->isChecked());
}

void TDisplayOptionsPanel::chk_ShowTarget_TextClick(QObject *) {
    edt_TextHeight->setEnabled(chk_ShowTarget_Text->isChecked());
}

void TDisplayOptionsPanel::cbb_ScaleChange(QObject *) {
    int height = 0;
    switch (ItemIndex(cbb_Scale)) {
    case 0: height = 384; break;
    case 1: height = 353; break;
    case 2: height = 329; break;
    // Each of the three entries maps to a fixed picture height, so index 1 gives 353. Any other
    // index, including none, emits nothing.
    default: return;
    }
    emit PictureHeightChosen(height);
}

void TDisplayOptionsPanel::UpdateLanguageShow(int32_t lanNum) {
    // Changes captions only; no setting in the object changes.
    ApplyControlTexts({grp_CalcAndShow}, lanNum);
}

// Writes the starting settings straight into the object. No control is changed here, so no handler
// runs and no redraw is requested.
void TDisplayOptionsPanel::ApplyStartDefaults() {
    TMLX90640 *mlx = &fImage;
    mlx->SetPixsType(PXT_Temp);
    mlx->SetMirror_LR(true);
    mlx->SetInterMethodFirst(IM_Poly1);
    mlx->SetInterMethodSecond(IM_Poly1);
    mlx->SetTemperature_UpLowAuto(false);
    mlx->SetTemperature_LowerLimit(0.0);
    mlx->SetTemperature_UpperLimit(35.0);
    mlx->SetTempToColorConverMeth(CM_GrayColor);
    mlx->SetGrayColor_SubMeth(GCM_Pseudo2);
    mlx->SetContinuColor_K(CCK_1_0);
    mlx->SetFilter(false);
    mlx->SetFilterMethod(0);
    mlx->SetFilterPixsCount(9);
    mlx->SetGaussSigma(1.5);
    mlx->SetTemperatureStep(false);
}
