#pragma once
// The readouts (group grp_RTDatas): supply voltage, case temperature, the centre,
// maximum, minimum and average of the frame on screen, and the temperature under the
// cursor. The panel owns its labels; whoever shows a frame hands it the texts.

#include "ui/liveview/LiveViewTexts.h"

#include <QObject>

#include <cstdint>

class QGroupBox;
class QLabel;
class QWidget;

class TReadoutsPanel : public QObject {
    Q_OBJECT
public:
    // The group goes into `container` at its stored place.
    TReadoutsPanel(QWidget *container, QObject *parent);

    QGroupBox *Group() const { return grp_RTDatas; }
    // The group's texts in the window's language.
    void UpdateLanguageShow(int32_t lanNum);
    void ShowReadouts(const TLiveReadouts &readouts);
    // The cursor's temperature; without a value only the label's caption.
    void ShowCursorTemp(int32_t languageNum, std::optional<double> value = std::nullopt);

private:
    QGroupBox *grp_RTDatas = nullptr;
    QLabel *lbl_Vdd = nullptr;
    QLabel *lbl_Ta = nullptr;
    QLabel *lbl_CenterTemp = nullptr;
    QLabel *lbl_MaxTemp = nullptr;
    QLabel *lbl_MinTemp = nullptr;
    QLabel *lbl_AvgTemp = nullptr;
    QLabel *lbl_MouseMoveText = nullptr;
};
