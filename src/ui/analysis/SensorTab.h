#pragma once
// The "Sensor" tab of the analysis window: the sensor's health from the frames
// shown, live and in playback - the map of each pixel's temporal noise, the NETD at
// the module's rate and resolution, noisy, stuck, defective and outlier pixels, the
// offset between the subpages, the supply voltage and ambient temperature over
// time, the frame rate against the rate set in the module and the failed check
// words - and a button that adds the stuck and noisy pixels found to the
// defective-pixel correction of the session.

#include <QWidget>

#include <cstdint>
#include <functional>

class QChartView;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;
class TAnalysis;
class TMLX90640;
class TNoiseMapView;
struct TSensorHealthReport;

class TSensorTab : public QWidget {
    Q_OBJECT
public:
    TSensorTab(TAnalysis &analysis, int32_t languageNum, QWidget *parent = nullptr);

    // The image object whose session correction the button extends (none: disabled).
    void SetImage(TMLX90640 *image);
    // Where the count of failed check words comes from.
    void SetFailedChecksSource(std::function<uint64_t()> source) { fFailedChecks = std::move(source); }
    // The readouts from the health as it is now; `mirrored`: the picture shows the
    // field mirrored, and so does the map.
    void Refresh(bool mirrored);
    // Adds the stuck and noisy pixels of the last refresh to the session's correction.
    void AddFoundPixelsToCorrection();

private:
    void ShowSupply(const TSensorHealthReport &report);

    TAnalysis &fAnalysis;
    int32_t fLanguageNum;
    TMLX90640 *fImage = nullptr;
    std::function<uint64_t()> fFailedChecks;
    std::vector<int> fFound;  // stuck and noisy pixels of the last refresh

    TNoiseMapView *img_NoiseMap = nullptr;
    QLabel *lbl_NETD = nullptr;
    QLabel *lbl_NoisyPixels = nullptr;
    QLabel *lbl_StuckPixels = nullptr;
    QLabel *lbl_SubpageOffset = nullptr;
    QLabel *lbl_CalibrationPixels = nullptr;
    QLabel *lbl_SensorFps = nullptr;
    QLabel *lbl_CheckWords = nullptr;
    QLabel *lbl_SessionCorrection = nullptr;
    QPushButton *btn_AddToCorrection = nullptr;
    QChartView *chart_Supply = nullptr;
    QLineSeries *fVdd = nullptr;
    QLineSeries *fTa = nullptr;
    QValueAxis *fTime = nullptr;
    QValueAxis *fVddAxis = nullptr;
    QValueAxis *fTaAxis = nullptr;
};
