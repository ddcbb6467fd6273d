#pragma once
// What the Python package hands out of a frame: its temperatures as a flat array of
// floats (row by row, NaN where a pixel holds no temperature) and its readings, and
// the sensor image object's display settings it is computed with.

#include "pipeline/MLX90640.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Which grid a frame's temperatures come from: the 32 x 24 sensor grid (as the data
// grid and `korvale-replay --temps` show it) or the 512 x 384 picture.
enum class TPyGrid { Sensor, Picture };

// "sensor" or "picture"; throws std::invalid_argument for anything else.
TPyGrid ParseGrid(const std::string &name);

struct TPyFrame {
    int Rows = 0, Columns = 0;
    std::vector<float> Temps;  // Rows x Columns, row by row
    double TimeSeconds = 0.0;  // since the recording's start or the module's opening
    int64_t Index = 0;         // the frame's number in the recording or since opening
    double Ta = 0.0, Vdd = 0.0;
    int Subpage = -1;  // -1 where not known (a temperature file)
    // The frame memories the field was computed from, 834 words of subpage 0 then of
    // subpage 1; empty unless both are known.
    std::vector<uint16_t> Raw;
};

// The frame's temperatures on `grid`.
void FillFrameValues(const TMLX90640Published &published, TPyGrid grid, TPyFrame &out);

// The display settings of the program at start-up (korvale-replay's defaults): the
// field mirrored left to right, emissivity as given, defective pixels corrected,
// linear interpolation, no smoothing, palette Pseudo2 over 0..35 °C.
void ApplyPyDisplaySettings(TMLX90640 &object, double emissivity, bool mirror);
