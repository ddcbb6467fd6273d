// korvale._korvale: the extension module of the Python package korvale. The package's
// __init__.py builds the public interface (open, Module, the exceptions' documentation)
// on what this module defines.

#include "FrameValues.h"
#include "LiveModule.h"
#include "RecordingReader.h"
#include "analysis/RegionStats.h"
#include "pipeline/ColorMap.h"
#include "pipeline/NamedPalettes.h"
#include "pipeline/PictureGrid.h"
#include "protocol/Commands.h"
#include "sensor/MLX90640_API.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

namespace {

// The exception classes; made in PyInit with their Python bases.
PyObject *gError = nullptr;          // korvale.Error(Exception)
PyObject *gFileError = nullptr;      // korvale.FileError(Error, OSError)
PyObject *gPortError = nullptr;      // korvale.PortError(Error, OSError)
PyObject *gModuleLost = nullptr;     // korvale.ModuleLost(Error, ConnectionError)
PyObject *gModuleTimeout = nullptr;  // korvale.ModuleTimeout(ModuleLost, TimeoutError)

// The bases are borrowed from the caller's pointers, so every base must already exist; this is why
// the module's setup makes Error before its subclasses. The "korvale." prefix gives the type its
// qualified name. PyErr_NewException returns a new reference, which the returned pointer keeps,
// while add_object takes its own reference for the module attribute. On failure the Python error
// it set is passed on through error_already_set.
PyObject *NewException(py::module_ &m, const char *name, std::initializer_list<PyObject *> bases) {
    py::tuple tuple(bases.size());
    size_t i = 0;
    for (PyObject *b : bases)
        tuple[i++] = py::reinterpret_borrow<py::object>(b);
    PyObject *type = PyErr_NewException((std::string("korvale.") + name).c_str(), tuple.ptr(), nullptr);
    if (!type)
        throw py::error_already_set();
    m.add_object(name, py::reinterpret_borrow<py::object>(type));
    return type;
}

// Setting the error before throwing error_already_set makes pybind11 hand this exact Python
// exception back to the caller. The [[noreturn]] attribute is what lets RaiseWait's switch cases
// end on a call with no break.
[[noreturn]] void Raise(PyObject *type, const std::string &message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// A frame handed to Python.
struct TFrameObject {
    py::array_t<float> Temperatures;
    double Time = 0.0;
    int64_t Index = 0;
    double Ta = 0.0;
    double Vdd = 0.0;
    int Subpage = -1;
    py::object Raw = py::none();
};

py::array_t<uint16_t> Words(const std::vector<uint16_t> &words) {
    py::array_t<uint16_t> a(py::ssize_t(words.size()));
    std::copy(words.begin(), words.end(), a.mutable_data());
    return a;
}

// The temperature array's shape comes from Rows and Columns, and the copy relies on Temps holding
// Rows × Columns values, as FillFrameValues sizes it. A non-empty Raw holds two memories of 834
// words, so 1668 words are reshaped to (2, 834).
TFrameObject ToPython(TPyFrame &f) {
    TFrameObject o;
    o.Temperatures = py::array_t<float>({py::ssize_t(f.Rows), py::ssize_t(f.Columns)});
    std::copy(f.Temps.begin(), f.Temps.end(), o.Temperatures.mutable_data());
    o.Time = f.TimeSeconds;
    o.Index = f.Index;
    o.Ta = f.Ta;
    o.Vdd = f.Vdd;
    o.Subpage = f.Subpage;
    if (!f.Raw.empty())
        o.Raw = Words(f.Raw).reshape({py::ssize_t(2), py::ssize_t(f.Raw.size() / 2)});
    return o;
}

// Python's signals (Ctrl-C) while a wait runs without the lock.
bool PythonInterrupted() {
    // Waits call this while running without the GIL, so it takes the GIL back before checking
    // signals. A non-zero result means a signal handler raised, for example KeyboardInterrupt on
    // Ctrl-C. That error stays set, and RaiseWait later rethrows it for an Interrupted wait.
    py::gil_scoped_acquire gil;
    return PyErr_CheckSignals() != 0;
}

std::chrono::milliseconds Milliseconds(double seconds) {
    // The test !(seconds >= 0.0) also rejects NaN, and isfinite rejects infinity. Rounding up
    // keeps a short positive timeout from becoming zero: 0.0004 s gives 1 ms, and 1.2341 s gives
    // 1235 ms.
    if (!(seconds >= 0.0) || !std::isfinite(seconds))
        throw py::value_error("timeout must be a number of seconds of at least 0");
    return std::chrono::milliseconds(int64_t(std::ceil(seconds * 1000.0)));
}

// ---- the palettes of the window's list: 0..9 the palettes, 10..12 the continuous
// colourings, 13..18 the named palettes (Iron .. Lava).
std::vector<std::string> PaletteNames() {
    std::vector<std::string> names;
    for (int item = 0; item < kPaletteItems; ++item)
        names.emplace_back(PaletteItemName(item));
    return names;
}

// A string is looked up by name, and the error for an unknown name lists every palette name. The
// bool test comes first because a Python bool is also an int, so True would otherwise pass as
// palette 1.
int PaletteIndex(const py::object &palette) {
    if (py::isinstance<py::str>(palette)) {
        const std::string name = palette.cast<std::string>();
        if (const std::optional<int> item = PaletteItemByName(name))
            return *item;
        throw py::value_error("unknown palette \"" + name + "\"; the palettes are " +
                              py::str(py::cast(PaletteNames())).cast<std::string>());
    }
    if (py::isinstance<py::bool_>(palette) || !py::isinstance<py::int_>(palette))
        throw py::type_error("palette must be an index from 0 to " + std::to_string(kPaletteItems - 1) +
                             " or a palette's name");
    const int index = palette.cast<int>();
    if (index < 0 || index >= kPaletteItems)
        throw py::value_error("palette must be from 0 to " + std::to_string(kPaletteItems - 1) + ", not " +
                              std::to_string(index));
    return index;
}

TColorScheme SchemeOf(int index) {
    // The index has already been range-checked by PaletteIndex. Only the CM_GrayColor method takes
    // its palette from the choice; every other method carries GCM_Pseudo2 in the Palette field.
    const TPaletteChoice choice = *PaletteChoiceOfItem(index);
    TColorScheme scheme;
    scheme.Coefficient = CCK_1_0;
    scheme.Method = choice.Method;
    scheme.Palette = choice.Method == CM_GrayColor ? choice.Palette : GCM_Pseudo2;
    scheme.ClassNum = choice.ClassNum;
    return scheme;
}

using TFloatArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The forcecast flag converts any numeric array to C-contiguous doubles, so data() can be walked
// as rows × columns values.
py::array_t<uint8_t> FalseColour(const TFloatArray &temps, const py::object &palette,
                                 std::optional<double> lower, std::optional<double> upper) {
    if (temps.ndim() != 2)
        throw py::value_error("temperatures must be a 2-dimensional array");
    const py::ssize_t rows = temps.shape(0), columns = temps.shape(1);
    const TColorTable table = BuildColorTable(SchemeOf(PaletteIndex(palette)));
    const double *t = temps.data();
    const size_t n = size_t(rows * columns);
    // The automatic range uses only finite values. If there are none, or the array is empty, lo
    // stays above hi and both become 0. The upper limit is kept at least 1e-6 above the lower one,
    // so an array that is all 20.0 gets the range 20 to 20.000001 and passes the check below. An
    // explicit upper below the data's minimum still fails, because the automatic lower limit is
    // then above it.
    if (!lower || !upper) {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (size_t i = 0; i < n; ++i)
            if (std::isfinite(t[i])) {
                lo = std::min(lo, t[i]);
                hi = std::max(hi, t[i]);
            }
        if (lo > hi)
            lo = hi = 0.0;
        if (!lower)
            lower = lo;
        if (!upper)
            upper = std::max(hi, *lower + 1e-6);
    }
    if (!std::isfinite(*lower) || !std::isfinite(*upper) || !(*upper > *lower))
        throw py::value_error("the colour range must have upper > lower");
    py::array_t<uint8_t> rgb({rows, columns, py::ssize_t(3)});
    uint8_t *out = rgb.mutable_data();
    {
        // The GIL is released for the colouring loop, which touches only raw buffers; temps and
        // rgb stay referenced throughout. Only NaN is painted black. Infinities are not NaN, so
        // they still go through ColorPixel.
        py::gil_scoped_release release;
        for (size_t i = 0; i < n; ++i) {
            TPixel px;
            px.Temperature = t[i];
            if (std::isnan(t[i])) {
                out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = 0;
                continue;
            }
            ColorPixel(px, *lower, *upper, table);
            out[3 * i] = uint8_t(px.ColorR);
            out[3 * i + 1] = uint8_t(px.ColorG);
            out[3 * i + 2] = uint8_t(px.ColorB);
        }
    }
    return rgb;
}

py::dict RegionStatsOf(const TFloatArray &temps, int x, int y, int w, int h) {
    if (temps.ndim() != 2)
        throw py::value_error("temperatures must be a 2-dimensional array");
    if (w <= 0 || h <= 0)
        throw py::value_error("the region's width and height must be at least 1");
    TPictureValues picture;
    picture.Height = int(temps.shape(0));
    picture.Width = int(temps.shape(1));
    picture.Temps.assign(temps.data(), temps.data() + temps.size());
    TRegion region;
    region.Kind = RK_Box;
    region.A = {x, y};
    // The box's corners are inclusive. For example, x = 10, y = 5, w = 3, h = 2 gives A = (10, 5)
    // and B = (12, 6). The temperatures are copied into a picture first, since RegionStatistics
    // works on a TPictureValues.
    region.B = {x + w - 1, y + h - 1};
    const TRegionStats s = RegionStatistics(picture, region, false);
    py::dict d;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // When no pixel has a temperature, the statistics are not Valid. Then min, max and mean are
    // NaN and the two positions are None, while count is still returned.
    d["min"] = s.Valid ? s.Min : nan;
    d["max"] = s.Valid ? s.Max : nan;
    d["mean"] = s.Valid ? s.Average : nan;
    d["min_at"] = s.Valid ? py::object(py::make_tuple(s.MinAt.x, s.MinAt.y)) : py::none();
    d["max_at"] = s.Valid ? py::object(py::make_tuple(s.MaxAt.x, s.MaxAt.y)) : py::none();
    d["count"] = s.PixelCount;
    return d;
}

using TWordArray = py::array_t<uint16_t, py::array::c_style>;

py::array_t<float> Temperatures(const py::array &rawIn, const py::array &calibrationIn, double emissivity,
                                std::optional<double> reflected, bool correction) {
    // The element type is checked before ensure, so signed or wider integer arrays and float
    // arrays are refused with a type error rather than converted to uint16.
    if (rawIn.dtype().kind() != 'u' || rawIn.itemsize() != 2 || calibrationIn.dtype().kind() != 'u' ||
        calibrationIn.itemsize() != 2)
        throw py::type_error("raw_words and calibration_words must be arrays of uint16");
    const TWordArray raw = TWordArray::ensure(rawIn);
    const TWordArray calibration = TWordArray::ensure(calibrationIn);
    // Calibration words past the 832nd are ignored. A frame memory may be one row of at least 834
    // words or n rows of at least 834 words each.
    if (calibration.ndim() != 1 || calibration.shape(0) < 832)
        throw py::value_error("calibration_words must hold the 832 words of the calibration memory");
    if (!(raw.ndim() == 1 && raw.shape(0) >= 834) && !(raw.ndim() == 2 && raw.shape(1) >= 834))
        throw py::value_error("raw_words must hold a frame memory of 834 words (shape (834,) or (n, 834))");
    // The negated test also rejects a NaN emissivity.
    if (!(emissivity > 0.0 && emissivity <= 1.0))
        throw py::value_error("emissivity must be above 0 and at most 1");
    if (reflected && !std::isfinite(*reflected))
        throw py::value_error("reflected must be a temperature in degrees C");
    const py::ssize_t frames = raw.ndim() == 1 ? 1 : raw.shape(0);
    // The stride is the row length, so rows longer than 834 words are stepped over correctly. With
    // shape (2, 840), the second frame starts at word 840.
    const py::ssize_t stride = raw.ndim() == 1 ? raw.shape(0) : raw.shape(1);
    // Every pixel starts as NaN, so the pixels of a subpage that no frame measured stay NaN. Each
    // frame writes only its own subpage's pixels over the field.
    std::vector<double> temps(768, std::numeric_limits<double>::quiet_NaN());
    {
        py::gil_scoped_release release;
        auto params = std::make_unique<TParamsMLX90640>();
        MLX90640_ExtractParameters(calibration.data(), *params);
        // Frames in order, each writing its subpage's pixels over the field, as the
        // sensor image object does.
        for (py::ssize_t f = 0; f < frames; ++f) {
            const uint16_t *words = raw.data() + f * stride;
            // With no reflected temperature given, each frame uses its own ambient temperature
            // minus 8 °C.
            const double tr = reflected ? *reflected : MLX90640_GetTa(words, *params) - 8.0;
            MLX90640_CalculateTo(words, *params, emissivity, tr, temps.data());
            // Both the broken and the outlier pixel lists of the calibration are corrected after
            // each frame, on the field as it stands at that point.
            if (correction) {
                MLX90640_BadPixelsCorrection(params->brokenPixels, temps.data(), 1, *params);
                MLX90640_BadPixelsCorrection(params->outlierPixels, temps.data(), 1, *params);
            }
        }
    }
    // The 768 values come out as a 24 × 32 array, row by row.
    py::array_t<float> out({py::ssize_t(24), py::ssize_t(32)});
    std::transform(temps.begin(), temps.end(), out.mutable_data(), [](double v) { return float(v); });
    return out;
}

// The module's parameter block by name; the names are those of the "$SETP" numbers.
struct TParameterName {
    const char *Name;
    int Number;
};
// These are the only names set_parameter accepts. The dictionary from ParametersDict also reports
// cell_mv and saved_photos, which cannot be set.
constexpr TParameterName kParameters[] = {
    {"out_baud", SPN_OutBaud},
    {"adc_resolution", SPN_ADCResolution},
    {"refresh_rate", SPN_RefreshRate},
    {"arrange_mode", SPN_ArrangeMode},
    {"auto_send", SPN_AutoSend},
    {"out_port", SPN_OutPortNum},
    {"led", SPN_LedEN},
    {"delay_ms", SPN_DelayMs},
    {"frame_half", SPN_FrmHalf},
};

py::dict ParametersDict(const TSysParsBlock &b) {
    py::dict d;
    // The block holds the speed in hundreds of bits per second, so a stored 1152 is reported as
    // 115200.
    d["out_baud"] = int(b.OutBaudHundreds) * 100;
    d["adc_resolution"] = b.ADCResolution;
    d["refresh_rate"] = b.RefreshRate;
    d["arrange_mode"] = b.ArrangeMode;
    d["auto_send"] = b.AutoSend;
    d["out_port"] = b.OutPortNum;
    d["led"] = b.LedEN;
    d["delay_ms"] = b.DelayMs;
    d["frame_half"] = b.FrmHalf;
    d["cell_mv"] = b.CellMillivolts;
    d["saved_photos"] = b.SavedPhotoNum;
    return d;
}

// Raises the exception a wait that brought no frame ends with.
void RaiseWait(TLiveModule &module, TLiveModule::TWait wait, double timeout, const char *what) {
    // A Frame result returns normally. An Interrupted wait rethrows the error the signal check
    // left set. Closed and Lost raise ModuleLost, and a timeout raises ModuleTimeout, which
    // derives from ModuleLost, so catching ModuleLost also catches timeouts. The %g format prints
    // 2.5 as "2.5" and 30.0 as "30".
    switch (wait) {
    case TLiveModule::TWait::Frame: return;
    case TLiveModule::TWait::Interrupted: throw py::error_already_set();
    case TLiveModule::TWait::Closed: Raise(gModuleLost, module.Port() + ": the module is closed");
    case TLiveModule::TWait::Lost: Raise(gModuleLost, module.LostReason());
    case TLiveModule::TWait::Timeout: {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", timeout);
        Raise(gModuleTimeout, module.Port() + ": " + what + " for " + seconds + " s");
    }
    }
}

}  // namespace

PYBIND11_MODULE(_korvale, m) {
    m.doc() = "The extension module of the korvale package; use the package (import korvale).";
    m.attr("__version__") = KORVALE_VERSION;

    // The order matters: each class's bases must already exist when it is made, so Error comes
    // first and ModuleLost comes before ModuleTimeout.
    gError = NewException(m, "Error", {PyExc_Exception});
    gFileError = NewException(m, "FileError", {gError, PyExc_OSError});
    gPortError = NewException(m, "PortError", {gError, PyExc_OSError});
    gModuleLost = NewException(m, "ModuleLost", {gError, PyExc_ConnectionError});
    gModuleTimeout = NewException(m, "ModuleTimeout", {gModuleLost, PyExc_TimeoutError});
    // The package's own C++ exceptions map to the matching Python types. An exception that no
    // catch here matches leaves the translator, so pybind11 passes it on to its other translators.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const TPyFileError &e) {
            PyErr_SetString(gFileError, e.what());
        } catch (const TPyPortError &e) {
            PyErr_SetString(gPortError, e.what());
        } catch (const TPyModuleLost &e) {
            PyErr_SetString(gModuleLost, e.what());
        }
    });

    py::class_<TFrameObject>(m, "Frame", "One frame: its temperatures and readings.")
        .def_readonly("temperatures", &TFrameObject::Temperatures,
                      "float32 array of degrees C, shape (24, 32) or (384, 512); NaN where a pixel has none")
        .def_readonly("time", &TFrameObject::Time,
                      "seconds (float) since the recording's start, or since the module was opened")
        .def_readonly("frame", &TFrameObject::Index,
                      "the frame's number in the recording (from 0), or since the module was opened")
        .def_readonly("ta", &TFrameObject::Ta, "the sensor's ambient temperature, degrees C")
        .def_readonly("vdd", &TFrameObject::Vdd, "the sensor's supply voltage, V")
        .def_readonly("subpage", &TFrameObject::Subpage, "the subpage the frame measured (-1: not known)")
        .def_readonly("raw", &TFrameObject::Raw,
                      "uint16 array (2, 834): the frame memories of subpage 0 and 1 the field was "
                      "computed from (None for a temperature file)")
        .def("__repr__", [](const TFrameObject &f) {
            return "<korvale.Frame " + std::to_string(f.Index) + " at " + std::to_string(f.Time) + " s>";
        });

    py::class_<TRecordingReader>(m, "_Recording")
        .def(py::init<const std::string &, TPyGrid, double, bool>())
        .def("next",
             [](TRecordingReader &r) -> std::optional<TFrameObject> {
                 TPyFrame f;
                 bool got;
                 {
                     py::gil_scoped_release release;
                     // Reading runs without the GIL. ToPython makes NumPy arrays, so it runs only
                     // after the GIL is held again. The end of the recording returns None.
                     got = r.Next(f);
                 }
                 if (!got)
                     return std::nullopt;
                 return ToPython(f);
             })
        .def_property_readonly("warning", &TRecordingReader::Warning)
        .def_property_readonly("is_capture", &TRecordingReader::IsCapture)
        .def_property_readonly("start_unix_micros", &TRecordingReader::StartUnixMicros)
        .def_property_readonly("utc_offset_seconds", &TRecordingReader::UtcOffsetSeconds)
        .def_property_readonly("picture_frames", &TRecordingReader::PictureSpans)
        .def_property_readonly("abandoned", &TRecordingReader::Abandoned)
        .def_property_readonly("calibration", [](TRecordingReader &r) { return Words(r.Calibration()); });

    py::class_<TTiffReader>(m, "_Tiff")
        .def(py::init<const std::string &>())
        .def_property_readonly("count", &TTiffReader::Count)
        .def("description", &TTiffReader::Description)
        .def("read", [](TTiffReader &t, int page) {
            // The page is checked here, so a bad page raises IndexError before the reader is asked
            // for it.
            if (page < 0 || page >= t.Count())
                throw py::index_error("no page " + std::to_string(page));
            std::vector<float> values = t.Read(page);
            py::array_t<float> a({py::ssize_t(24), py::ssize_t(32)});
            std::copy(values.begin(), values.end(), a.mutable_data());
            return a;
        });

    py::enum_<TPyGrid>(m, "_Grid").value("sensor", TPyGrid::Sensor).value("picture", TPyGrid::Picture);
    m.def("_grid", &ParseGrid);
    m.def("_is_tiff", &IsTiffFile);

    py::class_<TLiveModule>(m, "_Module")
        .def(py::init(
            [](const std::string &port, uint32_t baud, TPyGrid grid, double emissivity, bool mirror) {
                // The module is constructed without the GIL, so opening the port does not block
                // other Python threads.
                py::gil_scoped_release release;
                return std::make_unique<TLiveModule>(port, baud, grid, emissivity, mirror);
            }))
        .def("next",
             [](TLiveModule &module, double timeout) {
                 TPyFrame f;
                 TLiveModule::TWait wait;
                 {
                     py::gil_scoped_release release;
                     // PythonInterrupted is passed in so that Ctrl-C can end the wait even though
                     // the GIL is released.
                     wait = module.NextFrame(Milliseconds(timeout), PythonInterrupted, f);
                 }
                 // RaiseWait returns only when a frame arrived, so ToPython always gets a filled
                 // frame.
                 RaiseWait(module, wait, timeout, "no frame");
                 return ToPython(f);
             })
        .def("close",
             [](TLiveModule &module) {
                 py::gil_scoped_release release;
                 module.Close();
             })
        .def_property_readonly("closed", &TLiveModule::Closed)
        .def_property_readonly("port", &TLiveModule::Port)
        .def_property_readonly("dropped", &TLiveModule::Dropped)
        .def_property_readonly("calibration_received", &TLiveModule::CalibrationReceived)
        .def("parameters",
             [](TLiveModule &module) -> py::object {
                 const auto block = module.Parameters();
                 // This is None until the module has sent a parameter block.
                 return block ? py::object(ParametersDict(*block)) : py::none();
             })
        .def("parameter_blocks", &TLiveModule::ParameterBlocks)
        .def("wait_parameters",
             [](TLiveModule &module, uint64_t seen, double timeout) {
                 TLiveModule::TWait wait;
                 {
                     py::gil_scoped_release release;
                     wait = module.WaitParameters(seen, Milliseconds(timeout), PythonInterrupted);
                 }
                 RaiseWait(module, wait, timeout, "no parameter block");
             })
        .def("set_parameter",
             [](TLiveModule &module, const std::string &name, int64_t value) {
                 for (const TParameterName &p : kParameters)
                     if (name == p.Name) {
                         // The speed is taken in bits per second and sent in hundreds, so 115200
                         // becomes 1152. Because the 0 to 65535 range check follows, the highest
                         // accepted speed is 6553500.
                         if (p.Number == SPN_OutBaud) {
                             if (value <= 0 || value % 100 != 0)
                                 throw py::value_error(
                                     "out_baud must be a speed in bits/s, a multiple of 100");
                             value /= 100;
                         }
                         if (value < 0 || value > 65535)
                             throw py::value_error(name + " must be from 0 to 65535");
                         // The GIL is released only for the send itself; the name lookup and the
                         // range checks run with it held.
                         py::gil_scoped_release release;
                         return module.SetParameter(p.Number, value);
                     }
                 // An unknown name raises KeyError, and the message lists the settable names in
                 // table order.
                 std::string names;
                 for (const TParameterName &p : kParameters)
                     names += (names.empty() ? "" : ", ") + std::string(p.Name);
                 throw py::key_error("no settable parameter \"" + name + "\"; the settable ones are " +
                                     names);
             })
        .def("send", [](TLiveModule &module, const std::string &bytes) {
            py::gil_scoped_release release;
            module.Send(bytes);
        });

    m.def("temperatures", &Temperatures,
          R"doc(The sensor maths alone: the object temperatures (degrees C) of a frame memory.

raw_words: uint16 array of one frame memory (834 words, word 833 the subpage) or of
several, shape (n, 834), applied in order (two frames of the two subpages give the
whole field). calibration_words: the 832 words of the calibration memory.
emissivity: 0 < e <= 1. reflected: the temperature of what the surface reflects,
degrees C (default: the sensor's ambient temperature - 8). correction: correct the
calibration's defective pixels from their neighbours.

Returns a float32 array of shape (24, 32) in the sensor's own order (not mirrored;
frames from open() and Module are mirrored left to right unless mirror=False), NaN
for the pixels of a subpage no frame measured.)doc",
          py::arg("raw_words"), py::arg("calibration_words"), py::arg("emissivity") = 0.95,
          py::arg("reflected") = py::none(), py::arg("correction") = true);
    m.def("region_stats", &RegionStatsOf,
          R"doc(Statistics of the box of w x h pixels whose top-left pixel is (x, y) (column, row),
clipped to the array: a dict with min, max, mean, min_at and max_at ((x, y), the
first such pixel row by row), count (pixels with a temperature). Pixels that are NaN
are left out; with none left min, max and mean are NaN and min_at, max_at None.)doc",
          py::arg("temps"), py::arg("x"), py::arg("y"), py::arg("w"), py::arg("h"));
    m.def("false_colour", &FalseColour,
          R"doc(The temperatures coloured as the window colours its picture: an RGB uint8 array of
shape temps.shape + (3,). palette: an index of the window's list (0 to 18) or a name
of korvale.PALETTES (case, spaces, '-' and '_' ignored): Pseudo1, Pseudo2, Metal1,
Metal2, Rainbow1-3, Veska, Toral, Gray, HSI, HSI_2, HSI_3, Iron, Rainbow HC,
White hot, Black hot, Arctic, Lava. lower, upper: the colour range in degrees C
(default: the array's own minimum and maximum). NaN pixels are black.)doc",
          py::arg("temps"), py::arg("palette") = 1, py::arg("lower") = py::none(),
          py::arg("upper") = py::none());
    // The list is made once, when the module is imported, from the same names PaletteIndex
    // accepts.
    m.attr("PALETTES") = py::cast(PaletteNames());
    m.def("_shutdown", [] {
        // The GIL is released while ShutDownLiveLoop runs.
        py::gil_scoped_release release;
        ShutDownLiveLoop();
    });
}
