#pragma once
// Command line of korvale-replay: input capture, output folders and the display
// settings, which default to the main window's start-up values.

#include "export/ExportCut.h"
#include "export/ExportFrame.h"
#include "pipeline/TempUnits.h"

#include <string>
#include <vector>

struct TReplayOptions {
    std::string input;  // capture file, "-" for standard input

    std::string tempsDir;         // --temps: 24 x 32 displayed temperatures per frame
    std::string pictureTempsDir;  // --picture-temps: 384 x 512 interpolated temperatures
    std::string ppmDir;           // --ppm: the 512 x 384 picture, binary PPM
    std::string jpegDir;          // --jpeg: the picture as JPEG, quality 100
    bool header = false;          // --header: a first CSV line naming the columns

    // Exports, each one file for the whole recording (or its cut).
    std::string tiffFile;                        // --tiff
    TExportGrid tiffGrid = TExportGrid::Sensor;  // --tiff-grid sensor|picture
    std::string netcdfFile;                      // --netcdf
    std::string csvFile;                         // --csv
    std::string videoFile;                       // --video FILE.mp4|FILE.gif
    int videoSpeed = 1;                          // --video-speed 1|2|4|8
    bool videoMarks = false;                     // --marks: target markers in the video
    bool videoMarkNames = false;                 // --mark-names: and their names
    TExportCut cut;                              // --frames A:B, --time T0:T1
    // --visible: the recording's visible track (name.visible.mkv) fused into the
    // pictures and the video, by --fusion (thermal, visible, blend, pip, edges).
    bool visible = false;
    std::string fusion = "blend";
    int fusionAmount = 50;  // --fusion-amount: blend's thermal share, 0..100

    bool Exports() const {
        return !tiffFile.empty() || !netcdfFile.empty() || !csvFile.empty() || !videoFile.empty();
    }

    // Display settings (window start-up values).
    bool mirror = true;
    double emissivity = 0.95;
    int interpFirst = 0;  // 0 IM_Poly1, 1 IM_Poly2, 2 IM_Poly3
    int interpSecond = 0;
    bool filter = false;
    int filterMethod = 0;  // 0 average, 1 weighted average, 2 Gaussian
    int filterPixsCount = 9;
    double gaussSigma = 1.5;
    int palette = 1;  // item of the window's palette list (NamedPalettes.h), by number or name
    bool autoRange = false;
    bool rangeGiven = false;
    double lowerLimit = 0.0;  // °C, measured (before the correction)
    double upperLimit = 35.0;
    bool histogramRange = false;  // --range histogram: a share clipped at each end
    double clipShare = 0.01;      // --clip PERCENT
    // --unit C|F|K and the correction (--offset, --gain): what every temperature
    // printed or written is given in; --range takes its limits in the same terms.
    TTempUnit unit = TTempUnit::Celsius;
    TTempCorrection tempCorrection;
    bool correction = true;  // defective-pixel correction
    bool slugg = false;      // frame-to-frame smoothing
    bool image = false;      // relative image instead of temperatures
};

enum class TParseResult { Run, Help, Version, Error };

// Parses the arguments after the program name. Options take their value either as
// the next argument or after "=". On Error, *error holds a message naming the
// offending argument.
TParseResult ParseReplayOptions(const std::vector<std::string> &args, TReplayOptions &options,
                                std::string *error);

std::string ReplayUsage();
