/*
 * Parses korvale-replay's command line into TReplayOptions. Options taking a value accept both
 * "--opt=value" and "--opt value"; the six flags take none. -h, --help and --version return as
 * soon as they are met, the first bad argument returns Error with a message, and the checks
 * between options wait until every argument has been read, so their order on the line does not
 * matter. A fixed colour range, typed in the chosen unit and correction, is finally turned back
 * into measured degrees C.
 */
#include "replay/ReplayOptions.h"

#include "export/VideoEncoder.h"
#include "pipeline/NamedPalettes.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace {

// A leading '+' is skipped by hand since from_chars does not take one; the whole text must be read
// and the result finite, so "+2" gives 2 while "", "+", "1.5x" and "inf" are refused.
bool ParseDouble(const std::string &text, double &value) {
    const char *begin = text.data(), *end = text.data() + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto r = std::from_chars(begin, end, value);
    return r.ec == std::errc() && r.ptr == end && begin != end && std::isfinite(value);
}

// No '+' and no spaces are taken, and a number too large for an int is refused through from_chars'
// error.
bool ParseInt(const std::string &text, int &value) {
    const char *begin = text.data(), *end = text.data() + text.size();
    const auto r = std::from_chars(begin, end, value);
    return r.ec == std::errc() && r.ptr == end && begin != end;
}

// getline drops a trailing empty field, so one is added back: "1,2," gives three parts and is
// refused by callers that want two, ",1" gives "" and "1", and empty text gives no parts.
std::vector<std::string> SplitCommas(const std::string &text) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ','))
        parts.push_back(part);
    if (!text.empty() && text.back() == ',')
        parts.push_back("");
    return parts;
}

// Only the exact texts "0" and "1" are taken; `value` is left alone otherwise.
bool ParseSwitch(const std::string &text, bool &value) {
    if (text == "0" || text == "1") {
        value = text == "1";
        return true;
    }
    return false;
}

}  // namespace

std::string ReplayUsage() {
    return "usage: korvale-replay [options] CAPTURE\n"
           "Replays a recording of the module's serial stream (\"-\" reads standard\n"
           "input) through the program's frame intake and sensor image object, and prints\n"
           "one CSV line per frame: index,type,subpage,vdd,ta,min,max,avg,lower,upper\n"
           "The recording is a capture file (docs/capture-format.md: its start time and,\n"
           "for a cut or damaged file, where reading stopped go to standard error; what\n"
           "comes before the damage is replayed) or a raw byte stream.\n"
           "CAPTURE may also be a monitoring service's live stream,\n"
           "http://HOST:PORT/modules/NAME/live.kvc[?token=T]: it is read until the service\n"
           "ends it, the --frames/--time cut is complete or Ctrl-C, then replayed.\n"
           "\n"
           "output (files frame_00000.* upwards; folders are created):\n"
           "  --temps DIR          24 lines of 32 displayed temperatures (%.17g)\n"
           "  --picture-temps DIR  384 lines of 512 interpolated temperatures (%.17g)\n"
           "  --ppm DIR            the 512 x 384 picture as binary PPM\n"
           "  --jpeg DIR           the picture as JPEG, quality 100\n"
           "  --header             print a first CSV line naming the columns\n"
           "exports (one file each; written whole or not at all):\n"
           "  --tiff FILE          32-bit float TIFF in degrees C, one page per frame\n"
           "  --tiff-grid sensor|picture  the 32 x 24 sensor grid or the 512 x 384\n"
           "                       picture (sensor)\n"
           "  --netcdf FILE        NetCDF-4 (CF-1.8): temperature(time, y, x), ta, vdd\n"
           "  --csv FILE           time_s,frame,t_0_0,...,t_23_31, one line per frame\n"
           "  --video FILE         the picture as shown, with legend, time and maximum:\n"
           "                       FILE.mp4 (H.264) or FILE.gif\n"
           "  --video-speed N      1, 2, 4 or 8 times the recorded pace (1)\n"
           "  --marks              target markers (minimum, maximum, centre) in the video\n"
           "  --mark-names         and their names\n"
           "  --visible            fuse the recording's visible camera track (CAPTURE's\n"
           "                       name with .visible.mkv) into --jpeg, --ppm and --video;\n"
           "                       refused (status 2) when the recording has none\n"
           "  --fusion MODE        thermal, visible, blend, pip or edges (blend)\n"
           "  --fusion-amount N    blend: the thermal colours' share, 0..100 (50)\n"
           "  --frames A:B         only frames A to B-1 (either end may be left out)\n"
           "  --time T0:T1         only frames at T0 <= t < T1 seconds from the start\n"
           "  progress goes to standard error when it is a terminal\n"
           "display settings (defaults: the window's start-up values):\n"
           "  --mirror 0|1         mirror left to right (1)\n"
           "  --emissivity E       0 < E <= 1 (0.95)\n"
           "  --interp A,B         interpolation of the two passes, 0..2 each:\n"
           "                       0 linear, 1 quadratic, 2 cubic (0,0)\n"
           "  --filter M,N,SIGMA   smoothing filter on: M 0 average, 1 weighted, 2 Gaussian;\n"
           "                       N window side 1..99 (an even N is raised by 1); SIGMA > 0\n"
           "                       (off; 0,9,1.5)\n"
           "  --palette NAME       the window's palette list, by name or item: 0 Pseudo1,\n"
           "                       1 Pseudo2, 2 Metal1, 3 Metal2, 4-6 Rainbow1-3, 7 Veska,\n"
           "                       8 Toral, 9 Gray, 10-12 HSI, HSI_2, HSI_3, 13 Iron,\n"
           "                       14 Rainbow-HC, 15 White-hot, 16 Black-hot, 17 Arctic,\n"
           "                       18 Lava (Pseudo2)\n"
           "  --range LO:HI        fixed colour range, in the --unit (0:35; LO,HI also read)\n"
           "  --range histogram    colour range from each frame's histogram, clipping the\n"
           "                       coldest and hottest --clip percent, smoothed over frames\n"
           "  --clip PERCENT       share clipped at each end by --range histogram (1)\n"
           "  --auto               colour range follows the scene (minimum and maximum)\n"
           "  --unit C|F|K         unit of every temperature printed and written (C)\n"
           "  --offset DEG         correction added to every temperature, degrees C (0)\n"
           "  --gain G             correction factor applied before the offset (1)\n"
           "  --correction 0|1     defective-pixel correction (1)\n"
           "  --slugg 0|1          frame-to-frame smoothing (0)\n"
           "  --image              relative infrared image instead of temperatures; turns\n"
           "                       the automatic range on unless --range is given\n"
           "  -h, --help           this text\n"
           "  --version            print the program's version and exit\n";
}

// Each argument is either the capture, an option or its value; `o` may be partly filled when Error
// comes back.
TParseResult ParseReplayOptions(const std::vector<std::string> &args, TReplayOptions &o, std::string *error) {
    auto fail = [&](const std::string &message) {
        if (error)
            *error = message;
        return TParseResult::Error;
    };
    bool haveInput = false;
    bool autoGiven = false;
    bool clipGiven = false;
    bool tiffGridGiven = false;
    bool videoSpeedGiven = false;
    bool fusionGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // Returning here means "--help --bogus" prints the help, while "--bogus --help" fails on
        // the unknown option first.
        if (arg == "-h" || arg == "--help")
            return TParseResult::Help;
        if (arg == "--version")
            return TParseResult::Version;
        // "-" and every argument not starting with "--", "-x" among them, is taken as the capture;
        // a second one is refused.
        if (arg == "-" || arg.rfind("--", 0) != 0) {
            if (haveInput)
                return fail("more than one capture given: \"" + o.input + "\" and \"" + arg + "\"");
            o.input = arg;
            haveInput = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        // Split at the first '=', so a value may hold more of them: "--csv=a=b.csv" names the file
        // "a=b.csv".
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        const bool flag = arg == "--auto" || arg == "--image" || arg == "--header" || arg == "--marks" ||
                          arg == "--mark-names" || arg == "--visible";
        if (flag) {
            if (inlineValue)
                return fail(arg + " takes no value");
        } else if (!inlineValue) {
            if (i + 1 >= args.size())
                return fail(arg + " needs a value");
            value = args[++i];
        }
        const std::string shown = arg + " " + value;

        // An empty folder ("--temps=") is refused here rather than when the files are written.
        if (arg == "--temps" || arg == "--picture-temps" || arg == "--ppm" || arg == "--jpeg") {
            if (value.empty())
                return fail(arg + " needs a folder");
            (arg == "--temps"           ? o.tempsDir
             : arg == "--picture-temps" ? o.pictureTempsDir
             : arg == "--ppm"           ? o.ppmDir
                                        : o.jpegDir) = value;
        } else if (arg == "--tiff" || arg == "--netcdf" || arg == "--csv" || arg == "--video") {
            if (value.empty())
                return fail(arg + " needs a file name");
            (arg == "--tiff"     ? o.tiffFile
             : arg == "--netcdf" ? o.netcdfFile
             : arg == "--csv"    ? o.csvFile
                                 : o.videoFile) = value;
            // Only the extension is checked, through VideoFormatOfPath; the file is not created
            // until the exports open.
            if (arg == "--video" && !VideoFormatOfPath(value))
                return fail(shown + ": expected a file name ending in .mp4 or .gif");
        } else if (arg == "--tiff-grid") {
            if (value != "sensor" && value != "picture")
                return fail(shown + ": expected sensor or picture");
            o.tiffGrid = value == "sensor" ? TExportGrid::Sensor : TExportGrid::Picture;
            // Remembered so that, after the loop, a --tiff-grid without --tiff can be refused.
            tiffGridGiven = true;
        } else if (arg == "--video-speed") {
            // Any other whole number, 3 for instance, is refused with the list of allowed paces.
            if (!ParseInt(value, o.videoSpeed) ||
                (o.videoSpeed != 1 && o.videoSpeed != 2 && o.videoSpeed != 4 && o.videoSpeed != 8))
                return fail(shown + ": expected 1, 2, 4 or 8");
            videoSpeedGiven = true;
        } else if (arg == "--frames") {
            // --frames and --time both fill `o.cut`; their forms are checked by ParseFrameCut and
            // ParseTimeCut.
            if (!ParseFrameCut(value, o.cut))
                return fail(shown + ": expected A:B, whole numbers with 0 <= A < B");
        } else if (arg == "--time") {
            if (!ParseTimeCut(value, o.cut))
                return fail(shown + ": expected T0:T1 in seconds with T0 < T1");
        } else if (arg == "--marks") {
            o.videoMarks = true;
        } else if (arg == "--mark-names") {
            o.videoMarkNames = true;
        } else if (arg == "--visible") {
            o.visible = true;
        } else if (arg == "--fusion") {
            if (value != "thermal" && value != "visible" && value != "blend" && value != "pip" &&
                value != "edges")
                return fail(shown + ": expected thermal, visible, blend, pip or edges");
            o.fusion = value;
            fusionGiven = true;
        } else if (arg == "--fusion-amount") {
            // Either fusion option marks fusion as asked for, so both are refused later without
            // --visible.
            if (!ParseInt(value, o.fusionAmount) || o.fusionAmount < 0 || o.fusionAmount > 100)
                return fail(shown + ": expected a whole number from 0 to 100");
            fusionGiven = true;
        } else if (arg == "--header") {
            o.header = true;
        } else if (arg == "--mirror") {
            if (!ParseSwitch(value, o.mirror))
                return fail(shown + ": expected 0 or 1");
        } else if (arg == "--correction") {
            if (!ParseSwitch(value, o.correction))
                return fail(shown + ": expected 0 or 1");
        } else if (arg == "--slugg") {
            if (!ParseSwitch(value, o.slugg))
                return fail(shown + ": expected 0 or 1");
        } else if (arg == "--emissivity") {
            // Emissivity lies in (0, 1]: 1 is taken, 0 and 1.01 are refused.
            if (!ParseDouble(value, o.emissivity) || o.emissivity <= 0.0 || o.emissivity > 1.0)
                return fail(shown + ": expected a number above 0 and at most 1");
        } else if (arg == "--interp") {
            // "1,2" gives a quadratic first pass and a cubic second; exactly two parts, each 0 to
            // 2.
            const auto parts = SplitCommas(value);
            if (parts.size() != 2 || !ParseInt(parts[0], o.interpFirst) ||
                !ParseInt(parts[1], o.interpSecond) || o.interpFirst < 0 || o.interpFirst > 2 ||
                o.interpSecond < 0 || o.interpSecond > 2)
                return fail(shown + ": expected A,B with A and B from 0 to 2");
        } else if (arg == "--filter") {
            // "2,8,1.5" turns the filter on as Gaussian with a 9-pixel window and sigma 1.5; a
            // window of 99 stays 99.
            const auto parts = SplitCommas(value);
            if (parts.size() != 3 || !ParseInt(parts[0], o.filterMethod) ||
                !ParseInt(parts[1], o.filterPixsCount) || !ParseDouble(parts[2], o.gaussSigma) ||
                o.filterMethod < 0 || o.filterMethod > 2 || o.filterPixsCount < 1 || o.filterPixsCount > 99 ||
                o.gaussSigma <= 0.0)
                return fail(shown + ": expected M,N,SIGMA with M from 0 to 2, N from 1 to 99 "
                                    "and SIGMA above 0");
            if (o.filterPixsCount % 2 == 0)
                ++o.filterPixsCount;  // as the window's filter-size box does
            o.filter = true;
        } else if (arg == "--palette") {
            // A name or an item number; the message names the highest item from kPaletteItems.
            const auto item = PaletteItemByName(value);
            if (!item)
                return fail(shown + ": expected a palette name (see --help) or item from 0 to " +
                            std::to_string(kPaletteItems - 1));
            o.palette = *item;
        } else if (arg == "--range") {
            // Commas split first; one part holding ':' is split at its first colon, so "0:35" and
            // "0,35" both give 0 and 35, and "-5:-1" gives -5 and -1; LO may equal HI.
            auto parts = SplitCommas(value);
            if (parts.size() == 1 && value.find(':') != std::string::npos)
                parts = {value.substr(0, value.find(':')), value.substr(value.find(':') + 1)};
            // "histogram" holds no comma or colon, so the split above leaves it whole.
            if (value == "histogram") {
                o.histogramRange = true;
            } else if (parts.size() != 2 || !ParseDouble(parts[0], o.lowerLimit) ||
                       !ParseDouble(parts[1], o.upperLimit) || o.lowerLimit > o.upperLimit) {
                return fail(shown + ": expected histogram or LO:HI with LO not above HI");
            } else {
                o.rangeGiven = true;
            }
        } else if (arg == "--clip") {
            // From 0 up to but not including 49 percent, stored as a fraction: 1 becomes 0.01.
            double percent = 0.0;
            if (!ParseDouble(value, percent) || percent < 0.0 || percent >= 49.0)
                return fail(shown + ": expected a share in percent from 0 to below 49");
            o.clipShare = percent / 100.0;
            clipGiven = true;
        } else if (arg == "--unit") {
            const auto unit = ParseTempUnit(value);
            if (!unit)
                return fail(shown + ": expected C, F or K");
            o.unit = *unit;
        } else if (arg == "--offset") {
            if (!ParseDouble(value, o.tempCorrection.Offset))
                return fail(shown + ": expected a number of degrees C");
        } else if (arg == "--gain") {
            // The gain must be above 0 since the range below is divided by it.
            if (!ParseDouble(value, o.tempCorrection.Gain) || o.tempCorrection.Gain <= 0.0)
                return fail(shown + ": expected a number above 0");
        } else if (arg == "--auto") {
            autoGiven = true;
        } else if (arg == "--image") {
            o.image = true;
        } else {
            return fail("unknown option " + arg);
        }
    }
    // These checks run in this order and the first that holds is the message, before even a
    // missing capture is reported.
    if (autoGiven && (o.rangeGiven || o.histogramRange))
        return fail("--range and --auto exclude each other");
    if (clipGiven && !o.histogramRange)
        return fail("--clip needs --range histogram");
    // --image draws a relative image, so a unit or a correction other than the defaults has
    // nothing to apply to.
    if (o.image && (o.unit != TTempUnit::Celsius || o.tempCorrection.Active()))
        return fail("--unit, --offset and --gain apply to temperatures, not to --image");
    // Done after the loop so that --unit, --offset and --gain count wherever they stand; a value
    // of 13 that is already degrees C, with offset 2 and gain 1.1, becomes (13 − 2) / 1.1 = 10.
    if (o.rangeGiven) {
        // Typed in the unit and with the correction the user reads; the object
        // colours the measured °C.
        const auto measured = [&](double v) {
            return (CelsiusFrom(o.unit, v) - o.tempCorrection.Offset) / o.tempCorrection.Gain;
        };
        o.lowerLimit = measured(o.lowerLimit);
        o.upperLimit = measured(o.upperLimit);
    }
    if (!haveInput)
        return fail("no capture given");
    if (tiffGridGiven && o.tiffFile.empty())
        return fail("--tiff-grid needs --tiff");
    if ((videoSpeedGiven || o.videoMarks || o.videoMarkNames) && o.videoFile.empty())
        return fail(std::string(videoSpeedGiven ? "--video-speed"
                                : o.videoMarks  ? "--marks"
                                                : "--mark-names") +
                    " needs --video");
    if (fusionGiven && !o.visible)
        return fail("--fusion and --fusion-amount need --visible");
    // The visible track is fused only into pictures, so without one of these outputs it would go
    // unused.
    if (o.visible && o.jpegDir.empty() && o.ppmDir.empty() && o.videoFile.empty())
        return fail("--visible needs --jpeg, --ppm or --video (the pictures it is fused into)");
    // A pipe or a live stream has no file beside it to hold the visible track.
    if (o.visible &&
        (o.input == "-" || o.input.rfind("http://", 0) == 0 || o.input.rfind("https://", 0) == 0))
        return fail("--visible needs a capture file (its track lies beside it)");
    if (o.videoMarkNames && !o.videoMarks)
        return fail("--mark-names needs --marks");
    // Two exports into one file would leave only the last.
    const std::vector<const std::string *> files = {&o.tiffFile, &o.netcdfFile, &o.csvFile, &o.videoFile};
    // Every pair of the four export names is compared and empty names are skipped; the frame
    // folders are not compared.
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (!files[i]->empty() && *files[i] == *files[j])
                return fail("two exports name the same file " + *files[i]);
    // The range follows the scene with --auto, with --range histogram, or with --image unless a
    // fixed --range was given.
    o.autoRange = autoGiven || o.histogramRange || (o.image && !o.rangeGiven);
    return TParseResult::Run;
}
