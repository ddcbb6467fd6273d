/*
 * Shows the sensor's health: a noise map and text readouts built from the analysis's sensor health
 * report, and a chart of supply voltage and ambient temperature over time. Refresh takes a fresh
 * report, fills each readout, the map and the chart, and remembers the stuck and noisy pixels it
 * found; the button then merges those into the image's session list of defective pixels. SetImage
 * supplies that image; without one the correction readout shows 0 and the button stays disabled.
 */
#include "ui/analysis/SensorTab.h"

#include "analysis/SensorHealth.h"
#include "pipeline/MLX90640.h"
#include "ui/analysis/Analysis.h"
#include "ui/analysis/NoiseMapView.h"
#include "ui/support/TextCatalogue.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

QLabel *NewReadout(QWidget *parent, const char *name) {
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QString Number(double v, int decimals) {
    // Non-finite figures show as an en dash rather than as nan or inf.
    return std::isfinite(v) ? QLocale().toString(v, 'f', decimals) : QStringLiteral("–");
}

// "3  (10, 20), (5, 5), …": the count and the first few as (row, column) of the
// sensor, unmirrored (as the virtual module's --stuck-pixel R,C names them).
QString PixelList(const std::vector<int> &pixels) {
    // Indices run row by row over 32 columns: {330, 37} gives "2  (10, 10), (1, 5)"; more than
    // four adds an ellipsis, and an empty list gives just "0".
    QString text = QString::number(pixels.size());
    QStringList shown;
    for (size_t k = 0; k < pixels.size() && k < 4; ++k)
        shown << QStringLiteral("(%1, %2)").arg(pixels[k] / 32).arg(pixels[k] % 32);
    if (pixels.size() > 4)
        shown << QStringLiteral("…");
    if (!shown.isEmpty())
        text += QStringLiteral("  ") + shown.join(QStringLiteral(", "));
    return text;
}

}  // namespace

TSensorTab::TSensorTab(TAnalysis &analysis, int32_t languageNum, QWidget *parent)
    : QWidget(parent), fAnalysis(analysis), fLanguageNum(languageNum) {
    setObjectName(QStringLiteral("tab_Sensor"));
    auto *root = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *mapCaption = new QLabel(Tr(TText::NoiseMapCaption, languageNum), this);
    mapCaption->setObjectName(QStringLiteral("lbl_NoiseMap"));
    left->addWidget(mapCaption);
    img_NoiseMap = new TNoiseMapView(this);
    left->addWidget(img_NoiseMap, 1);
    auto *readouts = new QGridLayout;
    int row = 0;
    // Each label is made here with an empty name and named just below; they fill rows 0 to 7 and
    // the button takes row 8.
    for (QLabel **label : {&lbl_NETD, &lbl_NoisyPixels, &lbl_StuckPixels, &lbl_SubpageOffset,
                           &lbl_CalibrationPixels, &lbl_SensorFps, &lbl_CheckWords, &lbl_SessionCorrection})
        readouts->addWidget(*label = NewReadout(this, ""), row++, 0);
    lbl_NETD->setObjectName(QStringLiteral("lbl_NETD"));
    lbl_NoisyPixels->setObjectName(QStringLiteral("lbl_NoisyPixels"));
    lbl_StuckPixels->setObjectName(QStringLiteral("lbl_StuckPixels"));
    lbl_SubpageOffset->setObjectName(QStringLiteral("lbl_SubpageOffset"));
    lbl_CalibrationPixels->setObjectName(QStringLiteral("lbl_CalibrationPixels"));
    lbl_SensorFps->setObjectName(QStringLiteral("lbl_SensorFps"));
    lbl_CheckWords->setObjectName(QStringLiteral("lbl_CheckWords"));
    lbl_SessionCorrection->setObjectName(QStringLiteral("lbl_SessionCorrection"));
    btn_AddToCorrection = new QPushButton(Tr(TText::AddToCorrection, languageNum), this);
    btn_AddToCorrection->setObjectName(QStringLiteral("btn_AddToCorrection"));
    // Stays disabled until a Refresh finds pixels while an image is set.
    btn_AddToCorrection->setEnabled(false);
    readouts->addWidget(btn_AddToCorrection, row++, 0);
    left->addLayout(readouts);
    root->addLayout(left, 2);

    auto *chart = new QChart;
    chart->setTitle(Tr(TText::SupplyCaption, languageNum));
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Both series share the time axis; the supply voltage reads on the left axis and the ambient
    // temperature on the right.
    fTime = new QValueAxis;
    fTime->setTitleText(Tr(TText::TimeAxis, languageNum));
    fTime->setLabelFormat(QStringLiteral("%.0f"));
    fVddAxis = new QValueAxis;
    fVddAxis->setTitleText(Tr(TText::SupplyAxis, languageNum));
    fTaAxis = new QValueAxis;
    fTaAxis->setTitleText(Tr(TText::AmbientAxis, languageNum));
    chart->addAxis(fTime, Qt::AlignBottom);
    chart->addAxis(fVddAxis, Qt::AlignLeft);
    chart->addAxis(fTaAxis, Qt::AlignRight);
    fVdd = new QLineSeries;
    fVdd->setName(Tr(TText::SupplyAxis, languageNum));
    fTa = new QLineSeries;
    fTa->setName(Tr(TText::AmbientAxis, languageNum));
    chart->addSeries(fVdd);
    chart->addSeries(fTa);
    fVdd->attachAxis(fTime);
    fVdd->attachAxis(fVddAxis);
    fTa->attachAxis(fTime);
    fTa->attachAxis(fTaAxis);
    chart_Supply = new QChartView(chart, this);
    chart_Supply->setObjectName(QStringLiteral("chart_Supply"));
    chart_Supply->setMinimumSize(360, 240);
    root->addWidget(chart_Supply, 3);

    connect(btn_AddToCorrection, &QPushButton::clicked, this, [this] { AddFoundPixelsToCorrection(); });
    // Fills the readouts from the report at hand, unmirrored until the caller refreshes.
    Refresh(false);
}

void TSensorTab::SetImage(TMLX90640 *image) {
    fImage = image;
}

void TSensorTab::Refresh(bool mirrored) {
    TSensorHealth &health = fAnalysis.Health();
    // When the failed-check callback is set, its count goes into the health state before the
    // report is taken, so the report carries it.
    if (fFailedChecks)
        health.SetFailedCheckWords(fFailedChecks());
    const TSensorHealthReport r = health.Report();
    const int32_t lang = fLanguageNum;
    // While the scene moves too much for noise to be told from it, say so rather than
    // show figures the scene made.
    const QString rate = Number(r.SetRateHz, r.SetRateHz < 1 ? 1 : 0);
    if (r.SceneMoving) {
        lbl_NETD->setText(Tr(TText::SceneMovingText, lang).arg(rate).arg(r.ResolutionBits));
        lbl_NoisyPixels->setText(Tr(TText::NoisyPixelsText, lang).arg(Tr(TText::NotJudged, lang)));
    } else {
        lbl_NETD->setText(Tr(TText::NetdText, lang).arg(Number(r.NetdMk, 0), rate).arg(r.ResolutionBits));
        lbl_NoisyPixels->setText(Tr(TText::NoisyPixelsText, lang).arg(PixelList(r.NoisyPixels)));
    }
    lbl_StuckPixels->setText(Tr(TText::StuckPixelsText, lang).arg(PixelList(r.StuckPixels)));
    lbl_SubpageOffset->setText(Tr(TText::SubpageOffsetText, lang).arg(Number(r.SubpageOffsetMk, 0)));
    lbl_CalibrationPixels->setText(
        Tr(TText::CalibrationPixelsText, lang).arg(r.DefectivePixels.size()).arg(r.OutlierPixels.size()));
    lbl_SensorFps->setText(
        Tr(TText::FpsText, lang)
            .arg(Number(r.FramesPerSecond, 1), Number(r.SetRateHz, r.SetRateHz < 1 ? 1 : 0)));
    lbl_CheckWords->setText(Tr(TText::CheckWordsText, lang).arg(r.FailedCheckWords));
    // Counts the image's current session list; 0 without an image.
    const size_t corrected = fImage ? fImage->GetSessionDefectivePixels().size() : 0;
    lbl_SessionCorrection->setText(Tr(TText::SessionCorrectionText, lang).arg(corrected));
    // The NETD figure is passed as the map's median, so the map's colour scale tops at five times
    // it.
    img_NoiseMap->SetMap(r.NoiseMk, r.NetdMk, r.NoisyPixels, r.StuckPixels, mirrored);

    // Stuck pixels first, then noisy ones, both taken from the report whether or not the scene is
    // moving; a pixel in both lists appears twice until the set below merges it.
    fFound = r.StuckPixels;
    fFound.insert(fFound.end(), r.NoisyPixels.begin(), r.NoisyPixels.end());
    btn_AddToCorrection->setEnabled(fImage && !fFound.empty());
    ShowSupply(r);
}

void TSensorTab::AddFoundPixelsToCorrection() {
    if (!fImage || fFound.empty())
        return;
    // A std::set merges the present list with the found pixels, dropping duplicates and sorting:
    // {5, 40} plus {40, 700} gives {5, 40, 700}, and the label shows 3.
    std::set<uint16_t> pixels;
    for (uint16_t p : fImage->GetSessionDefectivePixels())
        pixels.insert(p);
    for (int p : fFound)
        pixels.insert(uint16_t(p));
    fImage->SetSessionDefectivePixels(std::vector<uint16_t>(pixels.begin(), pixels.end()));
    lbl_SessionCorrection->setText(Tr(TText::SessionCorrectionText, fLanguageNum).arg(pixels.size()));
}

void TSensorTab::ShowSupply(const TSensorHealthReport &r) {
    QList<QPointF> vdd, ta;
    double vLo = INFINITY, vHi = -INFINITY, tLo = INFINITY, tHi = -INFINITY;
    for (const TSupplySample &s : r.Supply) {
        // A sample is skipped unless both values are finite, so the two series hold the same
        // times.
        if (!std::isfinite(s.Vdd) || !std::isfinite(s.Ta))
            continue;
        vdd.append(QPointF(s.Seconds, s.Vdd));
        ta.append(QPointF(s.Seconds, s.Ta));
        vLo = std::min(vLo, s.Vdd);
        vHi = std::max(vHi, s.Vdd);
        tLo = std::min(tLo, s.Ta);
        tHi = std::max(tHi, s.Ta);
    }
    fVdd->replace(vdd);
    fTa->replace(ta);
    // With no usable samples both series are emptied and the axes keep their last ranges.
    if (vdd.isEmpty())
        return;
    // The span runs from the first to the last kept sample, so it relies on the samples being in
    // time order, and is at least 10 s wide: samples at 0 and 3 s give 0 .. 10.
    fTime->setRange(vdd.front().x(), std::max(vdd.back().x(), vdd.front().x() + 10.0));
    // The supply axis always takes in 3.3, with 0.05 either side: readings of 3.28 .. 3.31 give
    // 3.23 .. 3.36.
    fVddAxis->setRange(std::min(vLo, 3.3) - 0.05, std::max(vHi, 3.3) + 0.05);
    // The ambient axis gets 1 degree either side, widened to whole degrees: 24.3 .. 25.6 gives
    // floor(23.3) = 23 to ceil(26.6) = 27.
    fTaAxis->setRange(std::floor(tLo - 1.0), std::ceil(tHi + 1.0));
}
