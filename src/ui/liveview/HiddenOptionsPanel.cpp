/*
 * Builds seven hidden check boxes in the container and turns their toggles into the panel's
 * outputs. The four picture-effect boxes emit EffectsChanged with a fresh snapshot from Effects(),
 * the edge-panel box emits EdgePanelsShown, the double-frame box forwards its toggled state, and
 * the smoothing box writes straight into the sensor image object. Effects() and
 * DoubleFrameUpdate() read the boxes' current states, so callers can poll them instead of
 * listening.
 */
#include "ui/liveview/HiddenOptionsPanel.h"

#include "pipeline/MLX90640.h"
#include "ui/widgets/ControlFactory.h"
#include "ui/widgets/ControlTexts.h"
#include "ui/widgets/HandlerWiring.h"

THiddenOptionsPanel::THiddenOptionsPanel(QWidget *box, TMLX90640 &image, QObject *parent)
    : QObject(parent), fImage(image) {
    chk_Sharpen = NewCheck(box, "chk_Sharpen", QRect(1365, 512, 97, 17), false);
    chk_Blur = NewCheck(box, "chk_Blur", QRect(1365, 535, 97, 17), false);
    chk_Negative = NewCheck(box, "chk_Negative", QRect(1365, 558, 97, 17), false);
    chk_Exposure = NewCheck(box, "chk_Exposure", QRect(1365, 581, 97, 17), false);
    chk_HideMaignInter = NewCheck(box, "chk_HideMaignInter", QRect(1365, 604, 97, 17), false);
    chk_DouFrameUpdate = NewCheck(box, "chk_DouFrameUpdate", QRect(1365, 637, 86, 17), false);
    chk_Slugg = NewCheck(box, "chk_Slugg", QRect(1365, 660, 85, 17), false);
    // Hiding does not stop setChecked from emitting toggled, so code that sets these boxes still
    // runs their handlers.
    for (QWidget *w : {chk_Sharpen, chk_Blur, chk_Negative, chk_Exposure, chk_HideMaignInter,
                       chk_DouFrameUpdate, chk_Slugg})
        w->setVisible(false);

    QWidget *window = box->window();
    for (QCheckBox *effect : {chk_Sharpen, chk_Blur, chk_Negative, chk_Exposure})
        connect(effect, &QCheckBox::toggled, this, [this] { emit EffectsChanged(Effects()); });
    OnToggle(window, this, chk_Slugg, &THiddenOptionsPanel::chk_SluggClick);
    OnToggle(window, this, chk_HideMaignInter, &THiddenOptionsPanel::chk_HideMaignInterClick);
    // The signal is chained to the panel's own signal, which passes the new checked state on
    // unchanged.
    connect(chk_DouFrameUpdate, &QCheckBox::toggled, this, &THiddenOptionsPanel::DoubleFrameUpdateToggled);
}

TPictureEffects THiddenOptionsPanel::Effects() const {
    // The braces fill TPictureEffects' fields in their declared order.
    return {chk_Sharpen->isChecked(), chk_Blur->isChecked(), chk_Negative->isChecked(),
            chk_Exposure->isChecked()};
}

bool THiddenOptionsPanel::DoubleFrameUpdate() const {
    return chk_DouFrameUpdate->isChecked();
}

void THiddenOptionsPanel::chk_SluggClick(QObject *) {
    fImage.SetSlugg(chk_Slugg->isChecked());
}

// Checked means the edge panels are shown, whatever the box's name suggests.
void THiddenOptionsPanel::chk_HideMaignInterClick(QObject *) {
    emit EdgePanelsShown(chk_HideMaignInter->isChecked());
}

void THiddenOptionsPanel::UpdateLanguageShow(int32_t lanNum) {
    ApplyControlTexts({chk_Sharpen, chk_Blur, chk_Negative, chk_Exposure, chk_HideMaignInter,
                       chk_DouFrameUpdate, chk_Slugg},
                      lanNum);
}
