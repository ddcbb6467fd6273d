/*
 * Keeps up to eight region slots, each an optional TRegion with a matching statistics entry and a
 * trend series of its own. Every change to a region's shape, name, surface or selection, and to
 * the isotherm, emits RegionsChanged, which the window answers by remeasuring and redrawing.
 * FrameShown is the per-frame path: it feeds the health record, remeasures every region and the
 * profiled line, appends one trend sample, refreshes the trend's clock and updates the alarm.
 * Filling a slot or changing its surface clears that slot's trend, because the stored values came
 * from another region or other settings.
 */
#include "ui/analysis/Analysis.h"

#include "compose/OverlayPaint.h"
#include "pipeline/MLX90640.h"
#include "ui/support/TextCatalogue.h"

#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

// Marks a trend series with no reading in a sample, and an alarm reading that has no value.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Projects p onto a-b and clamps t to 0..1, so a point beyond an end is measured to that end. For
// a=(0,0), b=(10,0) and p=(15,3), t=1.5 is clamped to 1 and the result is hypot(5,3)≈5.83.
double DistanceToSegment(TRegionPoint p, TRegionPoint a, TRegionPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // When a equals b, len2 is 0, so t stays 0 instead of dividing by zero and the distance is the
    // distance to a.
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

TAnalysis::TAnalysis(QObject *parent) : QObject(parent) {}

int TAnalysis::AddRegion(TRegionKind kind, TRegionPoint a, TRegionPoint b) {
    if (kind == RK_Polygon)
        return -1;  // its corners are AddPolygon's
    TRegion r;
    r.Kind = kind;
    r.A = a;
    // A spot is a single pixel, so whatever b says, B is a copy of A.
    r.B = kind == RK_Spot ? a : b;
    return AddShape(std::move(r));
}

int TAnalysis::AddPolygon(const std::vector<TRegionPoint> &corners) {
    TRegion r = MakePolygon(corners);
    if (!ValidPolygon(r))
        return -1;
    return AddShape(std::move(r));
}

// Slots are searched from 0, so a freed slot is refilled first. After slot 2 of 0..4 is removed,
// the next region goes into slot 2 and is named with the number 3.
int TAnalysis::AddShape(TRegion r) {
    for (int slot = 0; slot < kMaxRegions; ++slot) {
        if (fRegions[size_t(slot)])
            continue;
        // The default name is made in the language last set through SetLanguageNum, and it keeps
        // that language when the language changes later.
        r.Name = Tr(TText::RegionName, fLanguageNum).arg(slot + 1).toStdString();
        fRegions[size_t(slot)] = r;
        fStats[size_t(slot)] = {};
        // The slot's trend belonged to an earlier region.
        fTrend.ClearSeries(size_t(SeriesRegion0 + slot));
        fSelected = slot;
        emit RegionsChanged();
        return slot;
    }
    return -1;
}

// All checks run before anything is written, so a false return leaves the slot as it was. Unlike
// AddShape, this does not change the selection.
bool TAnalysis::PutRegion(int slot, const TRegion &region) {
    if (slot < 0 || slot >= kMaxRegions || (region.Emissivity && !ValidEmissivity(*region.Emissivity)) ||
        (region.Reflected && !ValidReflected(*region.Reflected)))
        return false;
    TRegion r = region;
    if (r.Kind == RK_Spot)
        r.B = r.A;
    if (r.Kind == RK_Polygon) {
        // MakePolygon builds a fresh region from the points, so the name and surface values are
        // copied back onto it.
        r = MakePolygon(region.Points);
        r.Name = region.Name;
        r.Emissivity = region.Emissivity;
        r.Reflected = region.Reflected;
        if (!ValidPolygon(r))
            return false;
    } else {
        // Any other kind is stored without a point list.
        r.Points.clear();
    }
    if (r.Name.empty())
        r.Name = Tr(TText::RegionName, fLanguageNum).arg(slot + 1).toStdString();
    fRegions[size_t(slot)] = r;
    fStats[size_t(slot)] = {};
    fTrend.ClearSeries(size_t(SeriesRegion0 + slot));
    emit RegionsChanged();
    return true;
}

bool TAnalysis::RemoveRegion(int slot) {
    if (!HasRegion(slot))
        return false;
    fRegions[size_t(slot)].reset();
    // The profile is emptied at once only when no line is left. Otherwise the next MeasureRegions
    // rebuilds it from whichever line ProfileSlot picks then.
    if (ProfileSlot() < 0)
        fProfile.clear();
    // This makes Stats(slot) read as invalid. The slot's trend series is kept until AddShape or
    // PutRegion fills the slot again.
    fStats[size_t(slot)] = {};
    if (fSelected == slot)
        fSelected = -1;
    if (fAlarmReadout == slot) {
        // The alarm watched this region: it watches the frame's maximum again.
        fAlarmReadout = kAlarmFrameMax;
        fAlarm.Reset();
    }
    emit RegionsChanged();
    return true;
}

bool TAnalysis::ReshapeRegion(int slot, TRegionPoint a, TRegionPoint b) {
    if (!HasRegion(slot) || fRegions[size_t(slot)]->Kind == RK_Polygon)
        return false;
    TRegion &r = *fRegions[size_t(slot)];
    // A spot ignores b and keeps B equal to A.
    if (r.Kind == RK_Spot)
        b = a;
    // An unchanged shape returns true without a signal, so drag events that land on the same pixel
    // do not trigger a remeasure and a redraw.
    if (r.A == a && r.B == b)
        return true;
    r.A = a;
    r.B = b;
    emit RegionsChanged();
    return true;
}

bool TAnalysis::ReshapeRegion(int slot, const TRegion &shape) {
    if (!HasRegion(slot) || fRegions[size_t(slot)]->Kind != shape.Kind)
        return false;
    if (shape.Kind != RK_Polygon)
        return ReshapeRegion(slot, shape.A, shape.B);
    TRegion &r = *fRegions[size_t(slot)];
    if (!ValidPolygon(shape))
        return false;
    // Unlike PutRegion, the points are taken as given rather than rebuilt through MakePolygon. The
    // name, surface and trend stay as they were.
    if (r.Points == shape.Points)
        return true;
    r.Points = shape.Points;
    FitPolygonBox(r);
    emit RegionsChanged();
    return true;
}

int TAnalysis::RegionCount() const {
    int n = 0;
    for (const auto &r : fRegions)
        n += r ? 1 : 0;
    return n;
}

void TAnalysis::SetRegionName(int slot, const QString &name) {
    // Comparing through RegionName means an unchanged name emits nothing. An empty name is stored
    // as it is here, whereas PutRegion would replace it with the default.
    if (!HasRegion(slot) || RegionName(slot) == name)
        return;
    fRegions[size_t(slot)]->Name = name.toStdString();
    emit RegionsChanged();
}

QString TAnalysis::RegionName(int slot) const {
    return HasRegion(slot) ? QString::fromStdString(fRegions[size_t(slot)]->Name) : QString();
}

void TAnalysis::Select(int slot) {
    // Any slot that holds no region, including one out of range, becomes -1, meaning none. The
    // signal is emitted only when the selection really changes.
    const int s = HasRegion(slot) ? slot : -1;
    if (s == fSelected)
        return;
    fSelected = s;
    emit RegionsChanged();
}

int TAnalysis::RegionAt(TRegionPoint p) const {
    constexpr double kReach = 4.0;  // how near a line or spot a click must be
    // The search runs from slot 7 down, so where regions overlap, the highest-numbered one is hit.
    for (int slot = kMaxRegions - 1; slot >= 0; --slot) {
        if (!fRegions[size_t(slot)])
            continue;
        const TRegion &r = *fRegions[size_t(slot)];
        bool hit = false;
        switch (r.Kind) {
        case RK_Ellipse: {
            const double cx = (r.A.x + r.B.x) / 2.0, cy = (r.A.y + r.B.y) / 2.0;
            // The half-pixel added to each radius keeps a one-pixel-wide ellipse hittable. For
            // A=(10,10) and B=(20,14), the centre is (15,12), rx is 5.5 and ry is 2.5; p=(20,12)
            // gives u≈0.91 and v=0, so it is a hit.
            const double rx = std::abs(r.B.x - r.A.x) / 2.0 + 0.5, ry = std::abs(r.B.y - r.A.y) / 2.0 + 0.5;
            const double u = (p.x - cx) / rx, v = (p.y - cy) / ry;
            hit = u * u + v * v <= 1.0;
            break;
        }
        case RK_Box:
            // Edges count as inside, and the corners may come in either order.
            hit = p.x >= std::min(r.A.x, r.B.x) && p.x <= std::max(r.A.x, r.B.x) &&
                  p.y >= std::min(r.A.y, r.B.y) && p.y <= std::max(r.A.y, r.B.y);
            break;
        case RK_Line: hit = DistanceToSegment(p, r.A, r.B) <= kReach; break;
        // A spot is hit within 6 pixels of its centre, a line within 4 pixels.
        case RK_Spot: hit = std::hypot(p.x - r.A.x, p.y - r.A.y) <= kReach + 2; break;
        case RK_Polygon: {
            // Inside, or near enough its outline (a thin one is hard to hit inside).
            hit = PolygonCovers(r.Points, p);
            for (size_t i = 0; !hit && i < r.Points.size(); ++i)
                hit = DistanceToSegment(p, r.Points[i], r.Points[(i + 1) % r.Points.size()]) <= kReach / 2;
            break;
        }
        }
        if (hit)
            return slot;
    }
    return -1;
}

int TAnalysis::ProfileSlot() const {
    // The selected line is preferred. Failing that, the lowest-numbered line is used.
    if (HasRegion(fSelected) && fRegions[size_t(fSelected)]->Kind == RK_Line)
        return fSelected;
    for (int slot = 0; slot < kMaxRegions; ++slot)
        if (fRegions[size_t(slot)] && fRegions[size_t(slot)]->Kind == RK_Line)
            return slot;
    return -1;
}

std::string TAnalysis::ProfileCsv() const {
    std::ostringstream out;
    // This writes the stored profile, so the CSV shows the frame last measured, not a new reading.
    WriteProfileCsv(out, Profile());
    return out.str();
}

void TAnalysis::MeasureRegions(const TMLX90640Published &frame) {
    const int line = ProfileSlot();
    fProfile = line >= 0 ? LineProfile(frame.Picture, *fRegions[size_t(line)]) : std::vector<TProfilePoint>();
    // Empty slots are skipped; their statistics were reset when the slot was emptied.
    for (int slot = 0; slot < kMaxRegions; ++slot)
        if (fRegions[size_t(slot)])
            fStats[size_t(slot)] = fMeter.Measure(frame, *fRegions[size_t(slot)]);
}

bool TAnalysis::SetRegionSurface(int slot, std::optional<double> emissivity,
                                 std::optional<double> reflected) {
    // Both values are replaced together, and nullopt puts that value back to the default. An
    // unchanged pair returns true without clearing the trend or emitting a signal.
    if (!HasRegion(slot) || (emissivity && !ValidEmissivity(*emissivity)) ||
        (reflected && !ValidReflected(*reflected)))
        return false;
    TRegion &r = *fRegions[size_t(slot)];
    if (r.Emissivity == emissivity && r.Reflected == reflected)
        return true;
    r.Emissivity = emissivity;
    r.Reflected = reflected;
    // The slot's trend was read with other values.
    fTrend.ClearSeries(size_t(SeriesRegion0 + slot));
    emit RegionsChanged();
    return true;
}

bool TAnalysis::BelowMeasurableSize(int slot) const {
    // An empty slot gives false. The cells are computed on the picture's size from the shape
    // alone, not from any frame.
    return HasRegion(slot) && !HoldsMeasurableBlock(RegionCells(*fRegions[size_t(slot)], TMLX90640::kBmpWidth,
                                                                TMLX90640::kBmpHeight, false));
}

QString TAnalysis::SurfaceSuffix(int slot) const {
    if (!HasRegion(slot))
        return {};
    return RegionSurfaceSuffix(*fRegions[size_t(slot)], fLanguageNum);
}

void TAnalysis::FrameShown(const TMLX90640Published &frame, double seconds) {
    fHealth.AddFrame(frame, seconds);
    // Measuring comes before the sample is built, so the sample carries this frame's statistics
    // and not the previous frame's.
    MeasureRegions(frame);
    std::vector<double> sample(kSeriesCount, kNaN);
    sample[SeriesFrameMax] = frame.MaxPix.Temperature;
    sample[SeriesFrameMin] = frame.MinPix.Temperature;
    sample[SeriesFrameAvg] = frame.TemperatureAvg;
    for (int slot = 0; slot < kMaxRegions; ++slot) {
        const TRegionStats &s = fStats[size_t(slot)];
        if (fRegions[size_t(slot)] && s.Valid)
            sample[size_t(SeriesRegion0 + slot)] = fRegionAverage ? s.Average : s.Max;
    }
    fTrend.Add(seconds, sample);
    const QDateTime now = QDateTime::currentDateTime();
    // The wall clock minus the trend time gives the epoch microseconds at trend time 0. With now
    // at 5000 ms and seconds at 2.5, the result is 5,000,000 − 2,500,000 = 2,500,000. It is redone
    // on every sample, so TrendHistoryCsv uses the latest reading of the clock.
    fTrendClock.UnixMicrosAtZero = now.toMSecsSinceEpoch() * 1000 - int64_t(std::llround(seconds * 1e6));
    fTrendClock.UtcOffsetSeconds = now.offsetFromUtc();

    if (fAlarmOn) {
        const bool frameMax = fAlarmReadout == kAlarmFrameMax;
        // A region readout always uses its maximum, whatever the trend series show. fAlarmReadout
        // always names an existing region or kAlarmFrameMax, because SetAlarm and RemoveRegion
        // both keep it that way.
        const double value = frameMax                              ? frame.MaxPix.Temperature
                             : fStats[size_t(fAlarmReadout)].Valid ? fStats[size_t(fAlarmReadout)].Max
                                                                   : kNaN;
        // fAlarmValue keeps the last real reading while the region's statistics are invalid.
        if (!std::isnan(value))
            fAlarmValue = value;
        // The readout's name is made only when the alarm fires.
        if (auto event = fAlarm.Update(seconds, value, std::string())) {
            // Each entry is the clock time, the readout's name and the value with one decimal in
            // the current locale. It is appended to the log and also sent to listeners.
            const QString entry =
                QStringLiteral("%1  %2  %3")
                    .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")),
                         ReadoutName(fAlarmReadout), QLocale().toString(event->Value, 'f', 1));
            fAlarmLog << entry;
            emit AlarmLogged(entry);
        }
    }
    // Emitted on every frame, whether or not the alarm is on.
    emit Measured();
}

void TAnalysis::SetRegionSeriesAverage(bool average) {
    if (average == fRegionAverage)
        return;
    // Only the region series are cleared; the frame's maximum, minimum and average keep their
    // history. No RegionsChanged is emitted.
    fRegionAverage = average;
    // The stored values are of the other kind now.
    for (int slot = 0; slot < kMaxRegions; ++slot)
        fTrend.ClearSeries(size_t(SeriesRegion0 + slot));
}

QString TAnalysis::SeriesName(int series) const {
    switch (series) {
    case SeriesFrameMax: return Tr(TText::SeriesFrameMax, fLanguageNum);
    case SeriesFrameMin: return Tr(TText::SeriesFrameMin, fLanguageNum);
    case SeriesFrameAvg: return Tr(TText::SeriesFrameAvg, fLanguageNum);
    default:
        // Any other series number is taken as a region series. Series 5, for example, maps to slot
        // 2, and its name gets the region's name and its surface suffix.
        return Tr(fRegionAverage ? TText::SeriesRegionAvg : TText::SeriesRegionMax, fLanguageNum)
                   .arg(RegionName(series - SeriesRegion0)) +
               SurfaceSuffix(series - SeriesRegion0);
    }
}

std::vector<int> TAnalysis::LiveSeries() const {
    // This order, the frame's three series and then regions by slot, becomes the column order of
    // both CSV exports.
    std::vector<int> series{SeriesFrameMax, SeriesFrameMin, SeriesFrameAvg};
    for (int slot = 0; slot < kMaxRegions; ++slot)
        if (fRegions[size_t(slot)])
            series.push_back(SeriesRegion0 + slot);
    return series;
}

std::string TAnalysis::TrendHistoryCsv() const {
    std::vector<size_t> columns;
    std::vector<std::string> names;
    for (int s : LiveSeries()) {
        columns.push_back(size_t(s));
        names.push_back(SeriesName(s).toStdString());
    }
    std::ostringstream out;
    // Starts at index 0 and passes fTrendClock so that rows get a clock time. Series of removed
    // regions are left out even while their stored values remain.
    WriteTrendCsv(out, fTrend, 0, columns, names, fTrendClock);
    return out.str();
}

std::string TAnalysis::TrendCsv(double span) const {
    std::vector<size_t> columns;
    std::vector<std::string> names;
    for (int s : LiveSeries()) {
        columns.push_back(size_t(s));
        names.push_back(SeriesName(s).toStdString());
    }
    std::ostringstream out;
    // Starts at the first sample within span seconds and passes no clock, so rows carry only the
    // trend time.
    WriteTrendCsv(out, fTrend, fTrend.FirstWithin(span), columns, names);
    return out.str();
}

void TAnalysis::SetIsotherm(bool on, double low, double high) {
    // No order is enforced between low and high. The signal lets the window redraw the band.
    if (on == fIsoOn && low == fIsoLow && high == fIsoHigh)
        return;
    fIsoOn = on;
    fIsoLow = low;
    fIsoHigh = high;
    emit RegionsChanged();
}

void TAnalysis::SetAlarm(bool on, double threshold, int readout) {
    // A readout that names no existing region falls back to the frame's maximum.
    if (!HasRegion(readout))
        readout = kAlarmFrameMax;
    // The alarm state is reset only when it is switched on or off or its readout changes. A new
    // threshold alone keeps the current above or below state.
    if (on != fAlarmOn || readout != fAlarmReadout)
        fAlarm.Reset();
    fAlarmOn = on;
    fAlarmReadout = readout;
    fAlarm.SetThreshold(threshold);
}

QString TAnalysis::ReadoutName(int readout) const {
    // A region readout is named the way its maximum trend series is named.
    return readout == kAlarmFrameMax ? Tr(TText::SeriesFrameMax, fLanguageNum)
                                     : Tr(TText::SeriesRegionMax, fLanguageNum).arg(RegionName(readout));
}
