#pragma once
// Faults of the virtual module's sensor: stuck pixels (their reading frozen at the
// first value sent), noisy pixels (extra noise of their own) and an offset between
// the two subpages (a checkerboard in the chess pattern, stripes interleaved).

#include "sim/SimOptions.h"

#include <cstdint>
#include <random>
#include <vector>

class TPixelFaults {
public:
    explicit TPixelFaults(const TSimOptions &options);

    bool Active() const { return !fStuck.empty() || !fNoisy.empty() || fSubpageOffset != 0; }
    // On the scene about to be rendered into a frame of `subpage`: the noisy pixels'
    // noise, and the subpage offset on frames of subpage 1.
    void ApplyToScene(double *scene768, int subpage);
    // On the rendered frame memory: stuck pixels get the word they had first.
    void ApplyToWords(uint16_t *words);

private:
    struct TStuck {
        int pixel;
        bool frozen = false;
        uint16_t word = 0;
    };
    std::vector<TStuck> fStuck;
    std::vector<TNoisyPixel> fNoisy;
    double fSubpageOffset;  // °C
    std::mt19937_64 fRandom;
};
