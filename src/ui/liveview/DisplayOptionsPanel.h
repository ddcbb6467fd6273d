#pragma once
// The display options (group grp_CalcAndShow): mirror, palette, emissivity, the
// readouts' kind, the two interpolation steps, the colour range, the smoothing filter,
// the defective-pixel correction and the target markers. Each handler stores a
// property of the sensor image object, or enables or shows other controls of the
// group; the object only stores the values, and a change shows with the next frame it
// computes. The panel owns its controls; outward it tells only by signals.

#include "ui/liveview/TargetMarks.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;
class TMLX90640;

class TDisplayOptionsPanel : public QObject {
    Q_OBJECT
public:
    // The group goes into `container` at its stored place; `image` must outlive the panel.
    TDisplayOptionsPanel(QWidget *container, TMLX90640 &image, QObject *parent);

    QGroupBox *Group() const { return grp_CalcAndShow; }
    // What the picture's target markers read at every refresh.
    bool ShowTargets() const;
    bool ShowTargetNames() const;
    TMarkParams MarkParams() const;
    // The start-up palette "伪彩2", selected without running the list's handler.
    void SelectStartPalette();
    // The window's display defaults into the sensor image object (made by the program
    // entry with its own defaults). Emissivity, defective-pixel correction and smoothing
    // keep the object's own; the filter size is 9 although edt_FilterPixCount shows 5
    // until it is edited.
    void ApplyStartDefaults();
    // The range edits show the colour range in force (`lower`, `upper`: the computed
    // °C the frame on screen was coloured with) in the unit shown, whatever decided it
    // (automatic, histogram, hold); an edit being typed into is left alone.
    void ShowRangeInForce(double lower, double upper);
    // The group's texts in the window's language.
    void UpdateLanguageShow(int32_t lanNum);

    // ---- Handlers, connected in the constructor.
    void cbb_PixsTypeChange(QObject *Sender);
    void chk_Mirror_LRClick(QObject *Sender);
    void edt_EmissivityChange(QObject *Sender);
    void cbb_GrayColor_SubMethChange(QObject *Sender);
    void cbb_InterMethodFirstChange(QObject *Sender);
    void cbb_InterMethodSecondChange(QObject *Sender);
    // Also run by the hidden chk_DouFrameUpdate (the form wires it).
    void chk_Temperature_UpLowAutoClick(QObject *Sender);
    void edt_Temperature_LowerChange(QObject *Sender);
    void edt_Temperature_UpperChange(QObject *Sender);
    void chk_brokenPixelsCorrClick(QObject *Sender);
    void chk_FilterClick(QObject *Sender);
    void cbb_FilterMethodChange(QObject *Sender);
    void edt_FilterPixCountChange(QObject *Sender);
    void edt_SigmaChange(QObject *Sender);
    void chk_ShowTargetClick(QObject *Sender);
    void chk_ShowTarget_TextClick(QObject *Sender);
    void cbb_ScaleChange(QObject *Sender);

signals:
    // An option that a still picture (a temperature file) must be drawn again for has
    // changed; told after the option's own handler ran.
    void StillPictureOptionChanged();
    // The hidden scale list chose the picture's height.
    void PictureHeightChosen(int height);

private:
    void Build(QWidget *container);
    void Connect(QWidget *errorParent);
    // Reads both range edits into the limits (the automatic range switch and the two
    // range edits share it).
    void ApplyTypedTemperatureRange();

    TMLX90640 &fImage;
    QGroupBox *grp_CalcAndShow = nullptr;
    QCheckBox *chk_Mirror_LR = nullptr;
    QComboBox *cbb_GrayColor_SubMeth = nullptr;
    QLabel *lbl_Emissivity_Text = nullptr;
    QLineEdit *edt_Emissivity = nullptr;
    QComboBox *cbb_PixsType = nullptr;
    QLabel *lbl_InterMethodFirst_Text = nullptr;
    QComboBox *cbb_InterMethodFirst = nullptr;
    QLabel *lbl_InterMethodSecond_Text = nullptr;
    QComboBox *cbb_InterMethodSecond = nullptr;
    QCheckBox *chk_Temperature_UpLowAuto = nullptr;
    QLineEdit *edt_Temperature_Lower = nullptr;
    QLineEdit *edt_Temperature_Upper = nullptr;
    QCheckBox *chk_brokenPixelsCorr = nullptr;
    QCheckBox *chk_Filter = nullptr;
    QComboBox *cbb_FilterMethod = nullptr;
    QLineEdit *edt_FilterPixCount = nullptr;
    QLineEdit *edt_Sigma = nullptr;
    QCheckBox *chk_ShowTarget = nullptr;
    QCheckBox *chk_ShowTarget_Text = nullptr;
    QLineEdit *edt_TargetSize = nullptr;
    QLineEdit *edt_TextHeight = nullptr;
    QComboBox *cbb_Scale = nullptr;
};
