// The colour legend beside the picture: the current palette from the upper limit at
// the top to the lower limit at the bottom, and eleven temperature labels.

#include "compose/Legend.h"
#include "pipeline/ColorMap.h"
#include "pipeline/MLX90640.h"
#include "pipeline/PipelineBuffers.h"
#include "ui/liveview/PictureArea.h"
#include "ui/support/Convert.h"
#include "ui/support/TempDisplay.h"
#include "ui/widgets/PictureBox.h"

#include <QImage>
#include <QLabel>

#include <algorithm>
#include <iterator>

void TPictureArea::DrawColorLegend() {
    // The frame on screen decides the scale: the colours and limits it was coloured
    // with, so the legend always belongs to the picture beside it. Before the first
    // frame, the object's own settings.
    TColorTable table;
    double lower = 0.0;
    double upper = 0.0;
    if (fShownFrame) {
        table = fShownFrame->Picture.Colors;
        lower = fShownFrame->Temperature_LowerLimit;
        upper = fShownFrame->Temperature_UpperLimit;
    } else {
        TColorScheme scheme;
        scheme.Method = fImage.GetTempToColorConverMeth();
        scheme.Palette = fImage.GetGrayColor_SubMeth();
        scheme.Coefficient = fImage.GetContinuColor_K();
        scheme.ClassNum = GrayToContinuColor_ClassNum.load();
        table = BuildColorTable(scheme);
        lower = fImage.GetTemperature_LowerLimit();
        upper = fImage.GetTemperature_UpperLimit();
    }
    // The labels (a label given its own text again does nothing).
    const double step = (upper - lower) / 10.0;
    for (int k = 0; k <= 10; ++k)
        lbl_ColorLegend[size_t(10 - k)]->setText(FormatFixed(ShownTemp(lower + k * step), 1));
    // The top label names the unit once another than the computed °C is shown.
    const TTempDisplay &display = TempDisplay();
    if (display.Unit != TTempUnit::Celsius || display.Correction.Active())
        lbl_ColorLegend[0]->setText(lbl_ColorLegend[0]->text() + TempUnitSign());

    // The bar only when its colours changed (most refreshes keep them).
    if (fLegendDrawn && table.Produces == fLegendColors.Produces &&
        std::equal(std::begin(table.Words), std::end(table.Words), std::begin(fLegendColors.Words)))
        return;
    fLegendDrawn = true;
    fLegendColors = table;

    // At the screen's resolution: on a scaled screen the bar has as many rows as the
    // screen shows.
    const QImage bitmap = LegendBar(table, img_ColorLegend->width(), img_ColorLegend->height(),
                                    img_ColorLegend->devicePixelRatioF());
    img_ColorLegend->SetPicture(bitmap);
}
