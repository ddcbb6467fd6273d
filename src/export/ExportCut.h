#pragma once
// The part of a recording to export: frames A up to (not including) B, and/or the
// frames whose time t from the start lies in T0 <= t < T1. Either end may be left out
// ("100:", ":2.5").

#include <limits>
#include <string>

struct TExportCut {
    int FirstFrame = 0;
    int EndFrame = std::numeric_limits<int>::max();
    double StartSeconds = -std::numeric_limits<double>::infinity();
    double EndSeconds = std::numeric_limits<double>::infinity();

    bool Contains(int index, double seconds) const {
        return index >= FirstFrame && index < EndFrame && seconds >= StartSeconds && seconds < EndSeconds;
    }
    // Every later frame lies beyond the cut (frame numbers and times only grow).
    bool Past(int index, double seconds) const { return index >= EndFrame || seconds >= EndSeconds; }
};

// "A:B" with whole numbers A < B (A >= 0); false when the text is not that.
bool ParseFrameCut(const std::string &text, TExportCut &cut);
// "T0:T1" in seconds, T0 < T1; false when the text is not that.
bool ParseTimeCut(const std::string &text, TExportCut &cut);
