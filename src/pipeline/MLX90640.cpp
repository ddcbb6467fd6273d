#include "pipeline/MLX90640.h"

#include "pipeline/ColorMap.h"
#include "pipeline/FrameScan.h"
#include "pipeline/OwedStepRange.h"
#include "pipeline/RangeInputs.h"
#include "sensor/MLX90640_API.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

// Frames, calibrations and temperature files share the module-level buffers and
// the calibration record, so they are processed one at a time program-wide.
std::mutex &IngestMutex() {
    static std::mutex mutex;
    return mutex;
}

constexpr size_t kFrameWords = 834;
constexpr size_t kCalibrationWords = 832;
constexpr size_t kKeepFree = 3;  // free grids / states kept for reuse

void DropGrid(TMLX90640Published &state) {
    state.Pixs_Interpolation.Drop();
    state.Raw.reset();
}

bool SameScheme(const TColorScheme &a, const TColorScheme &b) {
    return a.Method == b.Method && a.Palette == b.Palette && a.Coefficient == b.Coefficient &&
           a.ClassNum == b.ClassNum;
}

const std::shared_ptr<const TPixels> &EmptyGrid() {
    static const std::shared_ptr<const TPixels> empty = std::make_shared<const TPixels>();
    return empty;
}

// The range inputs of the objects that have any (RangeInputs.h).
struct TRangeInputs {
    TRangeChooser Chooser;
    TOutOfRangeColours OutOfRange;
};
struct TRangeChoosers {
    std::mutex Mutex;
    std::unordered_map<const TMLX90640 *, TRangeInputs> Map;
    std::atomic<size_t> Count{0};  // so objects without any skip the lock
};
TRangeChoosers &RangeChoosers() {
    static TRangeChoosers choosers;
    return choosers;
}

}  // namespace

void SetRangeChooser(TMLX90640 &object, TRangeChooser chooser) {
    TRangeChoosers &c = RangeChoosers();
    std::lock_guard<std::mutex> lock(c.Mutex);
    TRangeInputs &inputs = c.Map[&object];
    inputs.Chooser = std::move(chooser);
    if (!inputs.Chooser && !inputs.OutOfRange.On)
        c.Map.erase(&object);
    c.Count.store(c.Map.size());
}

void SetOutOfRangeColours(TMLX90640 &object, const TOutOfRangeColours &colours) {
    TRangeChoosers &c = RangeChoosers();
    std::lock_guard<std::mutex> lock(c.Mutex);
    TRangeInputs &inputs = c.Map[&object];
    inputs.OutOfRange = colours;
    if (!inputs.Chooser && !inputs.OutOfRange.On)
        c.Map.erase(&object);
    c.Count.store(c.Map.size());
}

TOutOfRangeColours GetOutOfRangeColours(const TMLX90640 &object) {
    TRangeChoosers &c = RangeChoosers();
    if (c.Count.load() == 0)
        return {};
    std::lock_guard<std::mutex> lock(c.Mutex);
    const auto found = c.Map.find(&object);
    return found == c.Map.end() ? TOutOfRangeColours{} : found->second.OutOfRange;
}

void CorrectPixelList(const std::vector<uint16_t> &pixels, double *too, const TParamsMLX90640 &params) {
    for (size_t k = 0; k < pixels.size(); k += 5) {
        uint16_t list[5] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        for (size_t j = 0; j < 5 && k + j < pixels.size(); ++j)
            list[j] = pixels[k + j];
        MLX90640_BadPixelsCorrection(list, too, 1, params);
    }
}

TMLX90640::TMLX90640()
    : fRAMArr(kFrameWords, 0), fEEPROMArr(kCalibrationWords, 0), fRegisterArr(23, 0),
      fParams(std::make_unique<TParamsMLX90640>()), fTemps(std::size(TemperatureDatas), 0.0),
      fLastTemps(std::size(LastTemperatureDatas), 0.0), fPixs_Origin(MakePixels(fPixColCount, fPixRowCount)),
      fGridPool(TRecyclePool<TPixels>::Create(kKeepFree)),
      fStatePool(TRecyclePool<TMLX90640Published>::Create(kKeepFree, &DropGrid)) {}

TMLX90640::~TMLX90640() {
    TRangeChoosers &c = RangeChoosers();
    std::lock_guard<std::mutex> lock(c.Mutex);
    c.Map.erase(this);
    c.Count.store(c.Map.size());
}

std::shared_ptr<const TMLX90640Published> TMLX90640::GetPublished() const {
    std::lock_guard<std::mutex> lock(fResultMutex);
    return fPublished;
}

TUINT16s TMLX90640::GetRAMArr() const {
    std::lock_guard<std::mutex> lock(fWordsMutex);
    return fRAMArr;
}

TUINT16s TMLX90640::GetEEPROMArr() const {
    std::lock_guard<std::mutex> lock(fWordsMutex);
    return fEEPROMArr;
}

std::vector<int32_t> TMLX90640::GetRegisterArr() const {
    std::lock_guard<std::mutex> lock(fWordsMutex);
    return fRegisterArr;
}

void TMLX90640::SetRegisterArr(const std::vector<int32_t> &registers) {
    std::lock_guard<std::mutex> lock(fWordsMutex);
    fRegisterArr = registers;
}

double TMLX90640::GetVdd() const {
    std::lock_guard<std::mutex> lock(fResultMutex);
    return fVdd;
}

double TMLX90640::GetTa() const {
    std::lock_guard<std::mutex> lock(fResultMutex);
    return fTa;
}

TPixels TMLX90640::GetPixs_Origin() const {
    std::shared_ptr<const TMLX90640Published> state = GetPublished();
    if (state)
        return state->Pixs_Origin;
    return MakePixels(fPixColCount, fPixRowCount);
}

TPixel TMLX90640::GetMinPix() const {
    std::lock_guard<std::mutex> lock(fResultMutex);
    return fMinPix;
}

void TMLX90640::SetMinPix(const TPixel &pixel) {
    std::lock_guard<std::mutex> lock(fResultMutex);
    fMinPix = pixel;
}

TPixel TMLX90640::GetMaxPix() const {
    std::lock_guard<std::mutex> lock(fResultMutex);
    return fMaxPix;
}

void TMLX90640::SetMaxPix(const TPixel &pixel) {
    std::lock_guard<std::mutex> lock(fResultMutex);
    fMaxPix = pixel;
}

double TMLX90640::GetTemperatureAvg() const {
    std::lock_guard<std::mutex> lock(fResultMutex);
    return fTemperatureAvg;
}

std::shared_ptr<const TPixels> TMLX90640::GetPixs_Interpolation() const {
    std::shared_ptr<const TMLX90640Published> state = GetPublished();
    if (state)
        return state->Pixs_Interpolation.Shared();
    return EmptyGrid();
}

TBitmap24 TMLX90640::GetBmpPic() const {
    std::shared_ptr<const TMLX90640Published> state = GetPublished();
    if (state)
        return DrawPicture(*state);
    return TBitmap24(kBmpWidth, kBmpHeight);
}

namespace {

// The renderer's filter leaves its range in the module-level minStep / maxStep (or
// owes it): a picture of a frame published earlier is drawn under the ingestion
// lock, and the range of the object's last frame put back as it was.
template <class Draw>
TBitmap24 DrawLocked(std::mutex &ingestMutex, Draw draw) {
    TBitmap24 bmp(TMLX90640::kBmpWidth, TMLX90640::kBmpHeight);
    std::lock_guard<std::mutex> ingest(ingestMutex);
    static TPictureRenderer renderer;  // its work buffers, only under the lock
    const double keptMin = minStep, keptMax = maxStep;
    std::optional<TOwedStepRange> keptOwed;
    if (owedStepRange.Owed)
        keptOwed = owedStepRange;
    draw(renderer, bmp);
    minStep = keptMin;
    maxStep = keptMax;
    if (keptOwed)
        owedStepRange = std::move(*keptOwed);
    else
        owedStepRange.Owed = false;
    return bmp;
}

}  // namespace

TBitmap24 TMLX90640::DrawPicture(const TMLX90640Published &frame) {
    if (frame.BmpPicDrawn)
        return frame.BmpPic;
    // The colours alone: the picture's temperatures are not kept.
    return DrawLocked(IngestMutex(), [&frame](TPictureRenderer &renderer, TBitmap24 &bmp) {
        renderer.DrawBitmap(frame.Pixs_Origin, frame.Drawing, bmp);
    });
}

TBitmap24 TMLX90640::DrawPicture(const TMLX90640Published &frame, TPictureValues &values) {
    return DrawLocked(IngestMutex(), [&](TPictureRenderer &renderer, TBitmap24 &bmp) {
        renderer.Render(frame.Pixs_Origin, frame.Drawing, values, bmp);
    });
}

void TMLX90640::SetSessionDefectivePixels(const std::vector<uint16_t> &pixels) {
    auto list = std::make_shared<std::vector<uint16_t>>();
    for (uint16_t p : pixels)
        if (p < 768)
            list->push_back(p);
    std::lock_guard<std::mutex> lock(fDefectsMutex);
    fSessionDefects = list->empty() ? nullptr : std::move(list);
}

std::vector<uint16_t> TMLX90640::GetSessionDefectivePixels() const {
    std::lock_guard<std::mutex> lock(fDefectsMutex);
    return fSessionDefects ? *fSessionDefects : std::vector<uint16_t>();
}

bool TMLX90640::SetEEPROMArr(const TUINT16s &words) {
    if (words.size() < kCalibrationWords)
        return false;
    std::lock_guard<std::mutex> ingest(IngestMutex());
    {
        std::lock_guard<std::mutex> lock(fWordsMutex);
        fEEPROMArr = words;
    }
    // The status (defective-pixel findings) is not acted on.
    MLX90640_ExtractParameters(fEEPROMArr.data(), *fParams);
    myParamsMLX90640 = *fParams;
    // Pixels computed with another calibration (or left from a file) are not this
    // module's measurement: the picture waits until both subpages are new again.
    fSubpageMeasured[0] = fSubpageMeasured[1] = false;
    return true;
}

bool TMLX90640::SetRAMArr(const TUINT16s &words) {
    if (words.size() < kFrameWords)
        return false;
    std::lock_guard<std::mutex> ingest(IngestMutex());
    {
        std::lock_guard<std::mutex> lock(fWordsMutex);
        fRAMArr = words;
    }
    // Only this thread writes fRAMArr, so it may read it without the lock.
    const uint16_t *frame = fRAMArr.data();
    const int subpage = frame[833];

    const double emissivity = fEmissivity.load();
    const bool slugg = fSlugg.load();
    const bool correction = fBrokenPixsCorr.load();
    const bool mirror = fMirror_LR.load();
    const TPixType pixsType = fPixsType.load();
    std::shared_ptr<const std::vector<uint16_t>> sessionDefects;
    {
        std::lock_guard<std::mutex> lock(fDefectsMutex);
        sessionDefects = fSessionDefects;
    }

    bool published = false;
    try {
        const TParamsMLX90640 &params = *fParams;
        double *temps = fTemps.data();
        const double vdd = MLX90640_GetVdd(frame, params);
        const double ta = MLX90640_GetTa(frame, params);
        const double tr = ta - 8.0;
        if (pixsType == PXT_Temp)
            MLX90640_CalculateTo(frame, params, emissivity, tr, temps);
        else
            MLX90640_GetImage(frame, params, temps);
        if (correction) {
            MLX90640_BadPixelsCorrection(params.brokenPixels, temps, 1, params);
            MLX90640_BadPixelsCorrection(params.outlierPixels, temps, 1, params);
            if (sessionDefects)
                CorrectPixelList(*sessionDefects, temps, params);
        }
        const TFrameScan scan =
            ScanFrame(temps, fLastTemps.data(), fPixs_Origin, fPixColCount, fPixRowCount, mirror, slugg);
        // The module-level buffers show the last frame processed, as they always have.
        std::copy(fTemps.begin(), fTemps.end(), TemperatureDatas);
        std::copy(fLastTemps.begin(), fLastTemps.end(), LastTemperatureDatas);
        // A frame computes the pixels of its own subpage only; the other half of the
        // field holds what the other subpage last measured. Until each subpage has
        // been measured once (after the calibration), half the field was never
        // measured: no picture, statistics or reading is made of it. The frame's
        // pixels are kept for the next one.
        if (subpage == 0 || subpage == 1)
            fSubpageMeasured[subpage] = true;
        if (!fSubpageMeasured[0] || !fSubpageMeasured[1]) {
            KeepRaw(words, subpage, emissivity, pixsType, correction, mirror, slugg, sessionDefects);
            fWithheldFrames.fetch_add(1);
            return false;
        }
        double lower, upper;
        AutoLowUp(scan.MinPix, scan.MaxPix, lower, upper);
        published = MakePicture(
            lower, upper, scan.MinPix, scan.MaxPix, scan.TemperatureAvg, vdd, ta, subpage, mirror,
            KeepRaw(words, subpage, emissivity, pixsType, correction, mirror, slugg, sessionDefects));
    } catch (const std::exception &) {
        return false;  // the frame is abandoned: no new picture, no subpage flag
    }
    if (subpage == 0)
        fFrame0Finished.store(true);
    if (subpage == 1)
        fFrame1Finished.store(true);
    return published;
}

std::shared_ptr<TRawFrame> TMLX90640::KeepRaw(const TUINT16s &words, int subpage, double emissivity,
                                              TPixType pixsType, bool correction, bool mirror, bool slugg,
                                              std::shared_ptr<const std::vector<uint16_t>> sessionDefects) {
    if (subpage == 0 || subpage == 1)
        fSubpageWords[subpage] = std::make_shared<const TUINT16s>(words.begin(), words.begin() + kFrameWords);
    // The record is copied whole (padding included) once per calibration; a byte
    // comparison finds a new one however it was set.
    if (!fSharedParams || std::memcmp(fSharedParams.get(), fParams.get(), sizeof(TParamsMLX90640)) != 0) {
        auto params = std::make_shared<TParamsMLX90640>();
        std::memcpy(static_cast<void *>(params.get()), fParams.get(), sizeof(TParamsMLX90640));
        fSharedParams = std::move(params);
    }
    auto raw = std::make_shared<TRawFrame>();
    raw->Subpages[0] = fSubpageWords[0];
    raw->Subpages[1] = fSubpageWords[1];
    raw->Current = subpage;
    raw->Params = fSharedParams;
    raw->Emissivity = emissivity;
    raw->PixsType = pixsType;
    raw->BrokenPixsCorr = correction;
    raw->Mirror_LR = mirror;
    raw->Slugg = slugg;
    raw->SessionDefects = std::move(sessionDefects);
    return raw;
}

void TMLX90640::AutoLowUp(const TPixel &minPix, const TPixel &maxPix, double &lower, double &upper) {
    // Under the range lock: once the window has switched the automatic range off (and
    // typed its limits), no frame under way stores its own limits over them.
    std::lock_guard<std::mutex> range(fRangeMutex);
    lower = fTemperature_LowerLimit.load();
    upper = fTemperature_UpperLimit.load();
    if (!fTemperature_UpLowAuto.load())
        return;
    const double lowerBefore = lower;
    const double upperBefore = upper;
    bool chosen = false;
    if (RangeChoosers().Count.load() > 0) {
        TRangeChoosers &c = RangeChoosers();
        std::lock_guard<std::mutex> lock(c.Mutex);
        const auto found = c.Map.find(this);
        chosen = found != c.Map.end() && found->second.Chooser &&
                 found->second.Chooser(fTemps.data(), fPixColCount * fPixRowCount, lower, upper);
    }
    if (!chosen && !AutoLowUpLimits(minPix.Temperature, maxPix.Temperature, lower, upper))
        return;
    if (fRangeDecidedHook)
        fRangeDecidedHook();
    // Store only what moved, so a limit typed meanwhile is not overwritten needlessly.
    if (lower != lowerBefore)
        fTemperature_LowerLimit.store(lower);
    if (upper != upperBefore)
        fTemperature_UpperLimit.store(upper);
}

TPictureSettings TMLX90640::PictureSettings(double lower, double upper) {
    TPictureSettings s;
    s.PointsFirst = InterMethodPoints(fInterMethodFirst.load());
    s.PointsSecond = InterMethodPoints(fInterMethodSecond.load());
    s.Filter = fFilter.load();
    s.FilterPixsCount = fFilterPixsCount.load();
    s.FilterMethod = fFilterMethod.load();
    s.GaussSigma = fGaussSigma.load();
    s.TemperatureStep = fTemperatureStep.load();
    s.LowerLimit = lower;
    s.UpperLimit = upper;
    TColorScheme scheme;
    scheme.Method = fTempToColorConverMeth.load();
    scheme.Palette = fGrayColor_SubMeth.load();
    scheme.Coefficient = fContinuColor_K.load();
    scheme.ClassNum = GrayToContinuColor_ClassNum.load();
    // The table (256 colourings, cosines for the continuous ones) only when the
    // scheme changed.
    if (!fHaveColors || !SameScheme(scheme, fScheme)) {
        fColors = BuildColorTable(scheme);
        fScheme = scheme;
        fHaveColors = true;
    }
    s.Colors = fColors;
    MarkRangeEnds(s.Colors, GetOutOfRangeColours(*this));
    return s;
}

bool TMLX90640::MakePicture(double lower, double upper, const TPixel &minPix, const TPixel &maxPix,
                            double avg, double vdd, double ta, int subpage, bool mirrored,
                            std::shared_ptr<TRawFrame> raw) {
    const TPictureSettings settings = PictureSettings(lower, upper);
    if (raw) {
        raw->PointsFirst = settings.PointsFirst;
        raw->PointsSecond = settings.PointsSecond;
        raw->Filter = settings.Filter;
        raw->FilterPixsCount = settings.FilterPixsCount;
        raw->FilterMethod = settings.FilterMethod;
        raw->GaussSigma = settings.GaussSigma;
    }

    // Grey values and colours of the sensor grid.
    for (auto &column : fPixs_Origin)
        for (TPixel &px : column)
            ColorPixel(px, lower, upper, settings.Colors);

    // Picture and bitmap, into a state that no reader holds; its picture grid is
    // built from the picture when a reader first asks for it.
    // On demand, the state carries no bitmap: the renderer, handed an empty one,
    // makes the temperatures and colours nothing.
    const bool onDemand = fPictureOnDemand.load();
    std::unique_ptr<TMLX90640Published> state = fStatePool->Take();
    if (!state)
        state = std::make_unique<TMLX90640Published>();
    if (onDemand && state->BmpPic.Width() != 0)
        state->BmpPic = TBitmap24();
    else if (!onDemand && state->BmpPic.Width() != kBmpWidth)
        state->BmpPic.SetSize(kBmpWidth, kBmpHeight);
    state->BmpPicDrawn = !onDemand;
    state->Drawing = settings;
    state->Pixs_Interpolation.Bind(&state->Picture, fGridPool);
    std::shared_ptr<TMLX90640Published> sharedState = fStatePool->Share(std::move(state));
    if (onDemand && fPictureValuesOnDemand.load()) {
        // Nothing of the picture is computed: its readers compute what they need from
        // the sensor grid. Its limits and colours are kept for its legend.
        if (fPixs_Origin.size() < 2 || fPixs_Origin[0].size() < 2)
            return false;
        TPictureValues &picture = sharedState->Picture;
        picture.Width = 0;
        picture.Height = 0;
        picture.Temps.clear();
        picture.Temps.shrink_to_fit();  // a state taken back from the pool held a picture
        picture.LowerLimit = settings.LowerLimit;
        picture.UpperLimit = settings.UpperLimit;
        picture.Colors = settings.Colors;
        picture.TemperatureStep = settings.TemperatureStep;
        picture.StepValue = 0.0;
    } else if (!fRenderer.Render(fPixs_Origin, settings, sharedState->Picture, sharedState->BmpPic) ||
               sharedState->Picture.Width < kBmpWidth || sharedState->Picture.Height < kBmpHeight) {
        return false;  // the picture cannot fill the bitmap: no new picture
    }

    sharedState->Pixs_Origin = fPixs_Origin;
    sharedState->MinPix = minPix;
    sharedState->MaxPix = maxPix;
    sharedState->TemperatureAvg = avg;
    sharedState->Vdd = vdd;
    sharedState->Ta = ta;
    sharedState->Temperature_LowerLimit = lower;
    sharedState->Temperature_UpperLimit = upper;
    sharedState->Subpage = subpage;
    sharedState->Mirror_LR = mirrored;
    sharedState->FrameNumber = ++fFrameCount;
    sharedState->Raw = std::move(raw);

    std::shared_ptr<const TMLX90640Published> previous;
    {
        std::lock_guard<std::mutex> lock(fResultMutex);
        previous = std::move(fPublished);
        fPublished = std::move(sharedState);
        fMinPix = minPix;
        fMaxPix = maxPix;
        fTemperatureAvg = avg;
        fVdd = vdd;
        fTa = ta;
    }
    previous.reset();  // may hand the old state back to its pool, outside the lock
    fHaveNewDatas.store(true);
    return true;
}

void TMLX90640::LoadDatasFromTemperatureFile(const std::string &fileName,
                                             const std::string &decimalSeparator) {
    const std::vector<std::string> lines = ReadTextLines(fileName);
    std::lock_guard<std::mutex> ingest(IngestMutex());

    double max = 0.0;
    double min = 9990.0;
    for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(fPixRowCount); ++i) {
        const std::vector<std::string> values = SplitTemperatureLine(lines[i]);
        for (size_t j = 0; j < values.size() && j < static_cast<size_t>(fPixColCount); ++j) {
            double value;
            if (!ParseLocaleNumber(values[j], decimalSeparator, value))
                throw TTemperatureFileError("Temperature file \"" + fileName + "\", line " +
                                            std::to_string(i + 1) + ", value " + std::to_string(j + 1) +
                                            ": \"" + values[j] + "\" is not a number");
            SetStillPixel(j, i, value, min, max);
        }
    }
    MakeStillPicture(min, max, "Temperature file \"" + fileName + "\"");
}

void TMLX90640::LoadDatasFromTemperatures(const TTemperatureRows &rows, const std::string &name) {
    std::lock_guard<std::mutex> ingest(IngestMutex());
    double max = 0.0;
    double min = 9990.0;
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(fPixRowCount); ++i)
        for (size_t j = 0; j < rows[i].size() && j < static_cast<size_t>(fPixColCount); ++j)
            SetStillPixel(j, i, rows[i][j], min, max);
    MakeStillPicture(min, max, name);
}

void TMLX90640::SetStillPixel(size_t column, size_t row, double value, double &min, double &max) {
    TPixel &px = fPixs_Origin[column][row];
    px.X = static_cast<int32_t>(column);
    px.Y = static_cast<int32_t>(row);
    px.Useable = true;
    px.Temperature = value;
    if (value > max)
        max = value;
    if (value < min)
        min = value;
}

void TMLX90640::MakeStillPicture(double min, double max, const std::string &name) {
    std::unique_lock<std::mutex> range(fRangeMutex);
    double lower = fTemperature_LowerLimit.load();
    double upper = fTemperature_UpperLimit.load();
    if (fTemperature_UpLowAuto.load()) {
        // No hysteresis here: the limits always follow the file.
        if (!LowerLimitFor(min, lower) || !UpperLimitFor(max, upper))
            throw TTemperatureFileError(name + ": values too large for the colour range");
        fTemperature_LowerLimit.store(lower);
        fTemperature_UpperLimit.store(upper);
    }
    range.unlock();

    TPixel minPix, maxPix;
    double avg, vdd, ta;
    {
        std::lock_guard<std::mutex> lock(fResultMutex);
        minPix = fMinPix;
        maxPix = fMaxPix;
        avg = fTemperatureAvg;
        vdd = fVdd;
        ta = fTa;
    }
    MakePicture(lower, upper, minPix, maxPix, avg, vdd, ta, -1, false, nullptr);
}
