#pragma once
// The hidden option column: the picture effects (sharpen, blur, negative, exposure),
// the edge panels over the picture, the double-frame update and the smoothing of the
// readings. The check boxes stay hidden, as they always were; code and tests set them.

#include "ui/liveview/PictureArea.h"

#include <QObject>

class QCheckBox;
class QWidget;
class TMLX90640;

class THiddenOptionsPanel : public QObject {
    Q_OBJECT
public:
    // The column goes into `container` at its stored place; `image` must outlive it.
    THiddenOptionsPanel(QWidget *container, TMLX90640 &image, QObject *parent);

    TPictureEffects Effects() const;
    bool DoubleFrameUpdate() const;
    // The column's texts in the window's language.
    void UpdateLanguageShow(int32_t lanNum);

    // ---- Handlers, connected in the constructor.
    void chk_SluggClick(QObject *Sender);
    void chk_HideMaignInterClick(QObject *Sender);

signals:
    void EffectsChanged(const TPictureEffects &effects);
    void EdgePanelsShown(bool show);
    void DoubleFrameUpdateToggled(bool checked);

private:
    TMLX90640 &fImage;
    QCheckBox *chk_Sharpen = nullptr;
    QCheckBox *chk_Blur = nullptr;
    QCheckBox *chk_Negative = nullptr;
    QCheckBox *chk_Exposure = nullptr;
    QCheckBox *chk_HideMaignInter = nullptr;
    QCheckBox *chk_DouFrameUpdate = nullptr;
    QCheckBox *chk_Slugg = nullptr;
};
