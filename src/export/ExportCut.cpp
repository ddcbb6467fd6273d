/*
 * Parses cut texts of the form "A:B" into TExportCut bounds. SplitRange requires exactly one
 * colon, ParseNumber requires each side to be read completely, and a side left empty keeps the
 * open default of that bound.
 */
#include "export/ExportCut.h"

#include <charconv>
#include <cmath>

namespace {

// Splits "A:B" at its one colon.
bool SplitRange(const std::string &text, std::string &a, std::string &b) {
    // A second colon, or ":" on its own, is rejected. For example, "5:" gives a = "5" and b = "".
    const size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
        return false;
    a = text.substr(0, colon);
    b = text.substr(colon + 1);
    return !(a.empty() && b.empty());
}

template <class T>
bool ParseNumber(const std::string &text, T &value) {
    const char *begin = text.data(), *end = text.data() + text.size();
    const auto r = std::from_chars(begin, end, value);
    // The whole text must be consumed, so "12x" fails; from_chars also takes no leading '+' or
    // whitespace.
    return begin != end && r.ec == std::errc() && r.ptr == end;
}

}  // namespace

bool ParseFrameCut(const std::string &text, TExportCut &cut) {
    std::string a, b;
    if (!SplitRange(text, a, b))
        return false;
    // Example: "100:" gives frames 100 up to INT_MAX, while ":0" fails because end <= first.
    int first = 0, end = std::numeric_limits<int>::max();
    if ((!a.empty() && !ParseNumber(a, first)) || (!b.empty() && !ParseNumber(b, end)))
        return false;
    if (first < 0 || end <= first)
        return false;
    cut.FirstFrame = first;
    cut.EndFrame = end;
    return true;
}

bool ParseTimeCut(const std::string &text, TExportCut &cut) {
    std::string a, b;
    if (!SplitRange(text, a, b))
        return false;
    double start = -std::numeric_limits<double>::infinity(), end = std::numeric_limits<double>::infinity();
    // "inf" and "nan" parse but are refused here, so an open end can only be written by leaving
    // that side empty.
    if ((!a.empty() && (!ParseNumber(a, start) || !std::isfinite(start))) ||
        (!b.empty() && (!ParseNumber(b, end) || !std::isfinite(end))))
        return false;
    if (end <= start)
        return false;
    cut.StartSeconds = start;
    cut.EndSeconds = end;
    return true;
}
