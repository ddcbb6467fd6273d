/*
 * Applies sensor faults in two passes per frame: ApplyToScene perturbs temperatures before
 * rendering, and ApplyToWords then overwrites stuck pixels in the rendered words.
 */
#include "sim/SimPixelFaults.h"

TPixelFaults::TPixelFaults(const TSimOptions &options)
    : fNoisy(options.noisyPixels), fSubpageOffset(options.subpageOffsetMk / 1000.0),
      fRandom(uint64_t(options.seed) * 0xD1B54A32D192ED03ull + 0x9E1Full) {
    // Indices outside 0..767 are dropped here, so ApplyToWords only touches valid pixels.
    for (int p : options.stuckPixels)
        if (p >= 0 && p < 768)
            fStuck.push_back({p});
}

void TPixelFaults::ApplyToScene(double *scene, int subpage) {
    for (const TNoisyPixel &n : fNoisy) {
        if (n.pixel < 0 || n.pixel >= 768 || !(n.sigma > 0))
            continue;
        std::normal_distribution<double> noise(0.0, n.sigma);
        scene[n.pixel] += noise(fRandom);
    }
    if (subpage == 1 && fSubpageOffset != 0)
        for (int p = 0; p < 768; ++p)
            scene[p] += fSubpageOffset;
}

void TPixelFaults::ApplyToWords(uint16_t *words) {
    for (TStuck &s : fStuck) {
        // The first frame seen records the word, and every later frame gets it back.
        if (!s.frozen) {
            s.word = words[s.pixel];
            s.frozen = true;
        }
        words[s.pixel] = s.word;
    }
}
