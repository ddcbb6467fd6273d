/*
 * Keeps a fixed number of timed samples of several series in a ring that overwrites the oldest
 * when full, and writes a chosen tail of it as CSV. Values sit in one flat array, a row of fSeries
 * doubles per slot, with NaN marking a missing value. FirstWithin picks where a recent span
 * begins, and WriteTrendCsv writes from that sample on, optionally with wall-clock times made by
 * IsoClockTime.
 */
#include "analysis/Trend.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>

// A capacity of zero is raised to one, so the ring always has a slot to write.
TTrendBuffer::TTrendBuffer(size_t capacity, size_t seriesCount)
    : fCapacity(std::max<size_t>(1, capacity)), fSeries(seriesCount), fTimes(fCapacity),
      fValues(fCapacity * seriesCount, std::numeric_limits<double>::quiet_NaN()) {}

void TTrendBuffer::Add(double time, const std::vector<double> &values) {
    size_t slot;
    if (fSize < fCapacity) {
        slot = Slot(fSize);
        ++fSize;
    } else {
        slot = fStart;
        fStart = (fStart + 1) % fCapacity;
    }
    fTimes[slot] = time;
    double *row = fValues.data() + slot * fSeries;
    // Series beyond the values given become NaN; extra values are ignored.
    for (size_t s = 0; s < fSeries; ++s)
        row[s] = s < values.size() ? values[s] : std::numeric_limits<double>::quiet_NaN();
}

void TTrendBuffer::Clear() {
    fStart = 0;
    fSize = 0;
}

void TTrendBuffer::ClearSeries(size_t series) {
    if (series >= fSeries)
        return;
    // Every slot is cleared, unused ones too, so a later sample never shows an old value in this
    // series.
    for (size_t slot = 0; slot < fCapacity; ++slot)
        fValues[slot * fSeries + series] = std::numeric_limits<double>::quiet_NaN();
}

size_t TTrendBuffer::FirstWithin(double span) const {
    if (fSize == 0)
        return 0;
    const double from = Time(fSize - 1) - span;
    // Times only grow, so the samples within the span are the newest ones.
    size_t lo = 0, hi = fSize - 1;
    // A lower-bound search for the first sample at or after the newest time minus span. With times
    // 0, 1, 2, 3, 4 and span 2, from is 2 and the result is 2; with every sample inside the span
    // it is 0.
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (Time(mid) < from)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

namespace {

void PutFixed(std::ostream &out, double v, int decimals) {
    // A non-finite value leaves its field empty.
    if (!std::isfinite(v))
        return;
    // A value that rounds to zero is written without a sign.
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals))
        v = 0.0;
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    if (r.ec == std::errc())
        out.write(text, r.ptr - text);
}

void PutField(std::ostream &out, const std::string &name) {
    // A name with a comma, quote or line break is quoted, quotes doubled.
    if (name.find_first_of(",\"\r\n") == std::string::npos) {
        out << name;
        return;
    }
    out << '"';
    // For example a"b is written as "a""b".
    for (char c : name)
        out << (c == '"' ? "\"\"" : std::string(1, c));
    out << '"';
}

void WriteTrend(std::ostream &out, const TTrendBuffer &trend, size_t first,
                const std::vector<size_t> &columns, const std::vector<std::string> &names,
                const TTrendClock *clock) {
    out << (clock ? "time_s,time" : "time_s");
    for (size_t c = 0; c < columns.size(); ++c) {
        out << ',';
        // A column without a name gets an empty header field.
        PutField(out, c < names.size() ? names[c] : std::string());
    }
    out << '\n';
    for (size_t i = first; i < trend.Size(); ++i) {
        PutFixed(out, trend.Time(i), 3);
        if (clock) {
            const double t = trend.Time(i);
            out << ','
                << (std::isfinite(t) ? IsoClockTime(clock->UnixMicrosAtZero + int64_t(std::llround(t * 1e6)),
                                                    clock->UtcOffsetSeconds)
                                     : std::string());
        }
        for (size_t column : columns) {
            out << ',';
            // A column index past the series leaves an empty field, keeping every row as wide as
            // the header.
            if (column < trend.SeriesCount())
                PutFixed(out, trend.Value(i, column), 2);
        }
        out << '\n';
    }
}

}  // namespace

void WriteTrendCsv(std::ostream &out, const TTrendBuffer &trend, size_t first,
                   const std::vector<size_t> &columns, const std::vector<std::string> &names) {
    WriteTrend(out, trend, first, columns, names, nullptr);
}

void WriteTrendCsv(std::ostream &out, const TTrendBuffer &trend, size_t first,
                   const std::vector<size_t> &columns, const std::vector<std::string> &names,
                   const TTrendClock &clock) {
    WriteTrend(out, trend, first, columns, names, &clock);
}

std::string IsoClockTime(int64_t unixMicros, int32_t utcOffsetSeconds) {
    const int64_t local = unixMicros + int64_t(utcOffsetSeconds) * 1000000;
    // Whole milliseconds, rounded; floor division so times before 1970 work too.
    const int64_t ms = (local >= 0 ? local + 500 : local - 499) / 1000;
    int64_t secs = ms / 1000, milli = ms % 1000;
    // From -1 ms, secs becomes -1 and milli 999, that is 1969-12-31T23:59:59.999 before the
    // offset.
    if (milli < 0) {
        milli += 1000;
        secs -= 1;
    }
    const std::time_t tt = std::time_t(secs);
    std::tm tm{};
    // The offset is already added to the seconds, so UTC fields here are local wall-clock time. An
    // offset of -5400 s is written as -01:30.
    gmtime_r(&tt, &tm);
    char text[64];
    const int off = utcOffsetSeconds < 0 ? -utcOffsetSeconds : utcOffsetSeconds;
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(milli),
                  utcOffsetSeconds < 0 ? '-' : '+', off / 3600, off / 60 % 60);
    return text;
}
