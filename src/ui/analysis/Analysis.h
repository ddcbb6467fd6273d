#pragma once
// What the window measures in the picture: up to eight regions with their
// statistics, the trend of the frame's and the regions' readings, the isotherm band
// and the alarm. The window hands it each frame it shows (FrameShown, once per
// shown frame); everything is read in place from the frame's picture temperatures.

#include "analysis/Alarm.h"
#include "analysis/LineProfile.h"
#include "analysis/Region.h"
#include "analysis/RegionField.h"
#include "analysis/RegionStats.h"
#include "analysis/SensorHealth.h"
#include "analysis/Trend.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TMLX90640Published;

class TAnalysis : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRegions = 8;
    // Trend series: the frame's maximum, minimum and average, then one per region slot.
    enum : int { SeriesFrameMax = 0, SeriesFrameMin = 1, SeriesFrameAvg = 2, SeriesRegion0 = 3 };
    static constexpr int kSeriesCount = SeriesRegion0 + kMaxRegions;
    // Room for ten minutes at 64 frames a second and some to spare.
    static constexpr size_t kTrendCapacity = 40000;
    // The alarm's readout: the frame's maximum, or a region slot's maximum (0 .. 7).
    static constexpr int kAlarmFrameMax = -1;

    explicit TAnalysis(QObject *parent = nullptr);

    void SetLanguageNum(int32_t languageNum) { fLanguageNum = languageNum; }
    int32_t LanguageNum() const { return fLanguageNum; }

    // ---- Regions (slots 0 .. 7, shown with the numbers 1 .. 8)
    // Adds a region in the first free slot and selects it; -1 when all eight exist.
    int AddRegion(TRegionKind kind, TRegionPoint a, TRegionPoint b);
    // Adds a polygon through `corners` (see MakePolygon) in the first free slot and
    // selects it; -1 when all eight exist or it has fewer than 3 or more than 16 corners.
    int AddPolygon(const std::vector<TRegionPoint> &corners);
    // Puts a copy of `region` (its shape, name, emissivity and reflected temperature)
    // into `slot`, replacing what was there, without selecting it: another view's
    // copy of the window's regions, numbered as the window numbers them. False,
    // changing nothing, for a slot out of range, surface values out of range or a
    // polygon with too few or too many corners.
    bool PutRegion(int slot, const TRegion &region);
    bool RemoveRegion(int slot);
    // The region in `slot` given the corners (a line's ends, a spot's pixel) `a` and `b`,
    // keeping its kind, name, surface and trend: a region moved or resized. False,
    // changing nothing, for an empty slot or a polygon (its corners go by the next).
    bool ReshapeRegion(int slot, TRegionPoint a, TRegionPoint b);
    // The region in `slot` given the place and shape of `shape` (its corners, a
    // polygon's points), keeping its kind, name, surface and trend. False, changing
    // nothing, for an empty slot or a shape of another kind.
    bool ReshapeRegion(int slot, const TRegion &shape);
    const std::optional<TRegion> &Region(int slot) const { return fRegions[size_t(slot)]; }
    bool HasRegion(int slot) const { return slot >= 0 && slot < kMaxRegions && fRegions[size_t(slot)]; }
    int RegionCount() const;
    void SetRegionName(int slot, const QString &name);
    QString RegionName(int slot) const;
    int Selected() const { return fSelected; }
    void Select(int slot);  // -1: none
    // The region under picture pixel `p` (the highest number first); -1 for none.
    int RegionAt(TRegionPoint p) const;
    // The statistics of the last frame shown (invalid before one, or for an empty slot).
    const TRegionStats &Stats(int slot) const { return fStats[size_t(slot)]; }
    // The region's own emissivity and reflected temperature (unset: the defaults).
    // False, changing nothing, for a value out of range or an empty slot.
    bool SetRegionSurface(int slot, std::optional<double> emissivity, std::optional<double> reflected);
    // The region covers no 3 x 3 block of sensor pixels (from its shape alone).
    bool BelowMeasurableSize(int slot) const;
    // " (ε 0.70, Tr 20.0 ℃)" for a region with values of its own, else empty.
    QString SurfaceSuffix(int slot) const;

    // ---- A line's temperature profile, from the frame last measured.
    // The line profiled: the selected region when it is a line, else the first line;
    // -1 when there is none.
    int ProfileSlot() const;
    // Its profile (empty before a frame was measured, or with no line).
    const std::vector<TProfilePoint> &Profile() const { return fProfile; }
    // The same as CSV (WriteProfileCsv).
    std::string ProfileCsv() const;

    // ---- The sensor's health, from the frames shown.
    TSensorHealth &Health() { return fHealth; }
    const TSensorHealth &Health() const { return fHealth; }

    // ---- Per shown frame: statistics, trend, alarm.
    void FrameShown(const TMLX90640Published &frame, double seconds);
    // The regions' statistics from `frame` alone (after a region changed), without a
    // trend sample or an alarm reading.
    void MeasureRegions(const TMLX90640Published &frame);

    // ---- Trend
    const TTrendBuffer &Trend() const { return fTrend; }
    // Region series follow each region's average instead of its maximum.
    void SetRegionSeriesAverage(bool average);
    bool RegionSeriesAverage() const { return fRegionAverage; }
    QString SeriesName(int series) const;
    // The series that hold data now: the frame's three and those of existing regions.
    std::vector<int> LiveSeries() const;
    // The trend's last `span` seconds as CSV (see WriteTrendCsv) of the live series.
    std::string TrendCsv(double span) const;
    // The trend's whole history as CSV with each sample's clock time (a "time" column
    // after time_s, as the desktop's clock read when the frame was shown).
    std::string TrendHistoryCsv() const;

    // ---- Isotherm
    void SetIsotherm(bool on, double low, double high);
    bool IsothermOn() const { return fIsoOn; }
    double IsoLow() const { return fIsoLow; }
    double IsoHigh() const { return fIsoHigh; }

    // ---- Alarm
    void SetAlarm(bool on, double threshold, int readout);
    bool AlarmOn() const { return fAlarmOn; }
    int AlarmReadout() const { return fAlarmReadout; }
    double AlarmThreshold() const { return fAlarm.Threshold(); }
    // On, and the last reading was above the threshold.
    bool AlarmActive() const { return fAlarmOn && fAlarm.Above(); }
    double AlarmValue() const { return fAlarmValue; }
    QString ReadoutName(int readout) const;
    const QStringList &AlarmLog() const { return fAlarmLog; }

signals:
    void RegionsChanged();
    void Measured();
    void AlarmLogged(const QString &entry);

private:
    // Puts `r` into the first free slot, named and selected; -1 when all are taken.
    int AddShape(TRegion r);

    int32_t fLanguageNum = 1;
    std::array<std::optional<TRegion>, kMaxRegions> fRegions;
    std::array<TRegionStats, kMaxRegions> fStats;
    TRegionMeter fMeter;
    std::vector<TProfilePoint> fProfile;  // of ProfileSlot's line, from the frame last measured
    TSensorHealth fHealth;
    int fSelected = -1;
    TTrendBuffer fTrend{kTrendCapacity, kSeriesCount};
    TTrendClock fTrendClock;  // the clock at the trend's time 0, set with each sample
    bool fRegionAverage = false;
    bool fIsoOn = false;
    double fIsoLow = 30.0, fIsoHigh = 40.0;
    bool fAlarmOn = false;
    int fAlarmReadout = kAlarmFrameMax;
    TAlarm fAlarm;
    double fAlarmValue = 0.0;
    QStringList fAlarmLog;
};
