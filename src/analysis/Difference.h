#pragma once
// The difference between two readouts, "A.stat - B.stat": A and B are region names
// (or "frame", the whole frame) and stat is min, max or avg; e.g. "hot.max - cold.avg",
// how much hotter a bearing runs than the housing beside it. Exactly that form, with
// spaces optional; nothing else is an expression. Plain C++.

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A readout's statistic.
enum class TReadoutStat { Min, Max, Avg };

// "min", "max" or "avg".
const char *ReadoutStatName(TReadoutStat stat);
std::optional<TReadoutStat> ReadoutStatOf(const std::string &name);

// The name that stands for the whole frame in a difference.
inline const char *const kFrameReadout = "frame";

struct TDifferenceTerm {
    std::string Region;  // a region's name, or "frame"
    TReadoutStat Stat = TReadoutStat::Max;
    friend bool operator==(const TDifferenceTerm &, const TDifferenceTerm &) = default;
};

struct TDifference {
    TDifferenceTerm A, B;  // the value is A - B
    // "A.stat - B.stat", the one way it is written back.
    std::string Text() const;
    friend bool operator==(const TDifference &, const TDifference &) = default;
};

// Reads "A.stat - B.stat" where A and B are among `regions` or "frame". False with a
// reason (naming the unknown region or statistic, or the form expected) otherwise.
bool ParseDifference(const std::string &text, const std::vector<std::string> &regions, TDifference &out,
                     std::string &why);

// Whether `text` is meant as a difference (a '-' after its first '.', or two dots):
// a watch like that is read as one, and refused as one when it is not right.
bool LooksLikeDifference(const std::string &text);

// A - B, each term's value from `value` (NaN where the region or frame has none);
// NaN when either is.
double EvaluateDifference(const TDifference &difference,
                          const std::function<double(const TDifferenceTerm &)> &value);
