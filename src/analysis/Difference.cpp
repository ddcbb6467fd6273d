/*
 * Names, parses, prints and evaluates a difference of two readouts written as "A.stat - B.stat".
 * ParseDifference reads the first term with ReadTerm, which takes the text up to the next dot as
 * the region name and the word after it as the statistic. It then requires a '-' and a second
 * term, with only spaces or tabs after it. Failures come back as text in `why`, and `out` is
 * written only on success.
 */
#include "analysis/Difference.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

const char *ReadoutStatName(TReadoutStat stat) {
    switch (stat) {
    case TReadoutStat::Min: return "min";
    case TReadoutStat::Max: return "max";
    case TReadoutStat::Avg: return "avg";
    }
    // A value outside the three enumerators reads as "max".
    return "max";
}

std::optional<TReadoutStat> ReadoutStatOf(const std::string &name) {
    if (name == "min")
        return TReadoutStat::Min;
    if (name == "max")
        return TReadoutStat::Max;
    if (name == "avg")
        return TReadoutStat::Avg;
    return std::nullopt;
}

std::string TDifference::Text() const {
    // The text this gives parses back through ParseDifference into the same difference when its
    // regions are known.
    return A.Region + "." + ReadoutStatName(A.Stat) + " - " + B.Region + "." + ReadoutStatName(B.Stat);
}

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string Trimmed(const std::string &text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// A statistic's word: letters, digits and '_' (never '-', which separates the terms).
size_t WordEnd(const std::string &text, size_t at) {
    // The cast to unsigned char keeps isalnum defined for bytes above 127.
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'))
        ++at;
    return at;
}

// One term "NAME.stat" from `at`; `at` ends past the statistic. The name runs to the
// term's '.', so a region named "bay-2" needs no spaces around the minus after it.
bool ReadTerm(const std::string &text, size_t &at, const std::vector<std::string> &regions,
              TDifferenceTerm &term, std::string &why) {
    const std::string form =
        "'" + text + "' is not a difference A.stat - B.stat (e.g. \"hot.max - cold.avg\")";
    // For "bay-2.max - frame.min", the first term's dot is the one after "bay-2", so its minus
    // stays in the name.
    const size_t dot = text.find('.', at);
    if (dot == std::string::npos) {
        why = form;
        return false;
    }
    // Spaces and tabs around the name are dropped; the second term's leading space is removed
    // here.
    const std::string name = Trimmed(text.substr(at, dot - at));
    if (name.empty()) {
        why = form;
        return false;
    }
    const size_t end = WordEnd(text, dot + 1);
    const std::string stat = text.substr(dot + 1, end - dot - 1);
    // The region is checked before the statistic, so an unknown region is reported even when its
    // statistic is also wrong.
    if (name != kFrameReadout && std::find(regions.begin(), regions.end(), name) == regions.end()) {
        std::string known;
        for (const std::string &r : regions)
            known += r + ", ";
        // Each known region is followed by ", ", so the list reads "a, b, or frame".
        why = "'" + text + "': no region named '" + name + "' (" + known + "or frame)";
        return false;
    }
    const std::optional<TReadoutStat> s = ReadoutStatOf(stat);
    if (!s) {
        why = "'" + text + "': unknown statistic '" + stat + "' of '" + name + "' (min, max or avg)";
        return false;
    }
    term = {name, *s};
    at = end;
    return true;
}

}  // namespace

bool ParseDifference(const std::string &text, const std::vector<std::string> &regions, TDifference &out,
                     std::string &why) {
    const std::string form =
        "'" + text + "' is not a difference A.stat - B.stat (e.g. \"hot.max - cold.avg\")";
    TDifference d;
    size_t at = 0;
    if (!ReadTerm(text, at, regions, d.A, why))
        return false;
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    // Only a '-' may separate the terms; anything else reports the expected form.
    if (at >= text.size() || text[at] != '-') {
        why = form;
        return false;
    }
    ++at;
    if (!ReadTerm(text, at, regions, d.B, why))
        return false;
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    // Anything after the second statistic other than spaces or tabs makes the text invalid.
    if (at != text.size()) {
        why = form;
        return false;
    }
    out = d;
    return true;
}

bool LooksLikeDifference(const std::string &text) {
    const size_t dot = text.find('.');
    // For example, "hot.max" is false, while "a.max-b" and "x.y.z" are true.
    return dot != std::string::npos &&
           (text.find('-', dot) != std::string::npos || text.find('.', dot + 1) != std::string::npos);
}

double EvaluateDifference(const TDifference &difference,
                          const std::function<double(const TDifferenceTerm &)> &value) {
    const double a = value(difference.A);
    const double b = value(difference.B);
    // A NaN from either term gives NaN instead of a misleading number.
    if (!std::isfinite(a) || !std::isfinite(b))
        return std::numeric_limits<double>::quiet_NaN();
    return a - b;
}
