#pragma once
// A virtual module's stream as a session has it (tests of the sensor's health): its
// frames through a sensor image object, every published frame kept with the time it
// came at, so that several readers can be handed the same stream.

#include "pipeline/MLX90640.h"
#include "sim/SimCommandLine.h"
#include "sim/SimModule.h"
#include "sim/SimStream.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct THealthStreamFrame {
    std::shared_ptr<const TMLX90640Published> Frame;
    double Seconds = 0.0;
};

// `frames` frames of the virtual module started with the korvale-sim options `args`.
inline std::vector<THealthStreamFrame> RecordHealthStream(const std::vector<std::string> &args, int frames) {
    TSimCommandLine cl;
    std::string error;
    if (!ParseSimCommandLine(args, cl, &error))
        throw std::invalid_argument(error);
    TModuleCore module(cl.options);
    TMLX90640 image;
    TUINT16s calibration = module.Calibration();
    calibration.push_back(0);
    image.SetEEPROMArr(calibration);
    std::vector<THealthStreamFrame> stream;
    const double period = module.FramePeriod();
    for (int k = 0; k < frames; ++k) {
        const double t = k * period;
        const TBytes bytes = module.NextFrame(t, nullptr);
        TUINT16s words(835, 0);
        for (size_t i = 0; i < 834; ++i)
            words[i] = sim_test::PayloadWord(bytes, i);
        if (image.SetRAMArr(words))
            stream.push_back({image.GetPublished(), t});
    }
    return stream;
}
