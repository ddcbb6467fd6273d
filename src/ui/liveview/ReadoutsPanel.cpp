/*
 * Builds a fixed group box of seven stacked readout labels and fills them with texts handed in.
 * ShowReadouts sets six of them for each frame from a TLiveReadouts. The cursor label changes only
 * through ShowCursorTemp, so a new frame leaves the cursor text as it was.
 */
#include "ui/liveview/ReadoutsPanel.h"

#include "ui/widgets/ControlFactory.h"
#include "ui/widgets/ControlTexts.h"
#include "ui/widgets/ReadoutLabel.h"

#include <QGroupBox>
#include <QLabel>

namespace {

// As tall as the display options beside it.
constexpr int kGroupHeight = 180;
// The group box's frame, inside its right edge.
constexpr int kGroupFrame = 2;

}  // namespace

TReadoutsPanel::TReadoutsPanel(QWidget *container, QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("ReadoutsPanel"));
    // The labels below start at y 25 and step by 20, so the seventh sits at y 145, inside the
    // 180-pixel height.
    grp_RTDatas = NewGroup(container, "grp_RTDatas", QRect(1167, 505, 174, kGroupHeight));
    QWidget *g = grp_RTDatas;
    // Readings that change with every frame, reaching to the group's right edge.
    const int right = g->width() - kGroupFrame;
    // With the group 174 wide, right works out to 172 for every label.
    lbl_Vdd = NewReadout(g, "lbl_Vdd", 13, 25, right);
    lbl_Ta = NewReadout(g, "lbl_Ta", 13, 45, right);
    lbl_CenterTemp = NewReadout(g, "lbl_CenterTemp", 13, 65, right);
    lbl_MaxTemp = NewReadout(g, "lbl_MaxTemp", 13, 85, right);
    lbl_MinTemp = NewReadout(g, "lbl_MinTemp", 13, 105, right);
    lbl_AvgTemp = NewReadout(g, "lbl_AvgTemp", 13, 125, right);
    lbl_MouseMoveText = NewReadout(g, "lbl_MouseMoveText", 13, 145, right);
}

void TReadoutsPanel::ShowReadouts(const TLiveReadouts &readouts) {
    lbl_Vdd->setText(readouts.Vdd);
    lbl_Ta->setText(readouts.Ta);
    lbl_CenterTemp->setText(readouts.CenterTemp);
    lbl_MaxTemp->setText(readouts.MaxTemp);
    lbl_MinTemp->setText(readouts.MinTemp);
    lbl_AvgTemp->setText(readouts.AvgTemp);
}

// The panel keeps no language of its own, so the caller passes it on every call here, unlike
// ShowReadouts.
void TReadoutsPanel::ShowCursorTemp(int32_t languageNum, std::optional<double> value) {
    lbl_MouseMoveText->setText(MouseTempText(languageNum, value));
}

void TReadoutsPanel::UpdateLanguageShow(int32_t lanNum) {
    ApplyControlTexts({grp_RTDatas}, lanNum);
}
