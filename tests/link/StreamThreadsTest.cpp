// The link and the sensor image object under a 64 Hz stream: a "serial reading"
// thread posts chunks of the line, the test thread plays the UI thread (receive
// handler, the std dispatcher's queue, a live-view tick that reads the pictures and
// texts and changes display options). Under ThreadSanitizer this must stay quiet.

#include "link/LinkTestSupport.h"
#include "link/MLX90640Sink.h"
#include "pipeline/MLX90640.h"
#include "sim/SyntheticSensor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <random>

using namespace std::chrono_literals;

namespace {

// Counts hand-offs that overlap on their way to the sensor image object.
class TOverlapCheckingSink : public TFrameSink {
public:
    explicit TOverlapCheckingSink(TMLX90640 &object) : fInner(object) {}
    void SetEEPROMArr(const TUINT16s &words) override {
        Enter();
        fInner.SetEEPROMArr(words);
        fInside.fetch_sub(1);
    }
    void SetRAMArr(const TUINT16s &words) override {
        Enter();
        fInner.SetRAMArr(words);
        fFrames.fetch_add(1);
        fInside.fetch_sub(1);
    }
    std::atomic<int> fOverlaps{0};
    std::atomic<int> fFrames{0};

private:
    void Enter() {
        if (fInside.fetch_add(1) != 0)
            fOverlaps.fetch_add(1);
    }
    TMLX90640Sink fInner;
    std::atomic<int> fInside{0};
};

// Chunks posted from the reading thread to the UI thread, each with its own bytes.
class TPostQueue {
public:
    void Post(TBytes chunk) {
        std::lock_guard<std::mutex> lock(fMutex);
        fQueue.push_back(std::move(chunk));
        fPosted.notify_one();
    }
    bool Take(TBytes &chunk, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(fMutex);
        if (!fPosted.wait_for(lock, timeout, [&] { return !fQueue.empty(); }))
            return false;
        chunk = std::move(fQueue.front());
        fQueue.pop_front();
        return true;
    }

private:
    std::mutex fMutex;
    std::condition_variable fPosted;
    std::deque<TBytes> fQueue;
};

std::vector<TBytes> StreamFrames() {
    const TUINT16s eeprom = RealisticCalibration();
    TParamsMLX90640 params{};
    MLX90640_ExtractParameters(eeprom.data(), params);
    const TFrameSynthesizer synth(params);
    double scene[768];
    for (int p = 0; p < 768; ++p)
        scene[p] = 22.0 + (p % 32 == 16 ? 15.0 : 0.0) + 0.01 * p;
    std::vector<TBytes> frames;
    frames.push_back(EemFrame(eeprom));
    const TUINT16s block = SysBlock(3010, 0x2103, 0x0509, 0x4517, 3);
    frames.push_back(SysFrame(block));
    for (int s = 0; s < 2; ++s) {
        TFrameConditions c;
        c.subpage = s;
        const TUINT16s words = synth.Render(scene, c);
        frames.push_back(FrmFrame(words, true, &block));
        TUINT16s pixels, aux(words.begin() + 768, words.begin() + 834);
        for (int p = 0; p < 768; ++p)
            if (((p / 32) + (p % 32)) % 2 == s)
                pixels.push_back(words[p]);
        frames.push_back(HalfFrame(s ? "FR1" : "FR0", pixels, aux, &block));
    }
    return frames;  // EEM, SYS, FRM0, FR0, FRM1, FR1
}

}  // namespace

TEST(Stream, SixtyFourHertzThroughTheLinkAndTheSensorImageObject) {
    TMLX90640 object;
    object.SetMirror_LR(true);
    object.SetTemperature_UpLowAuto(false);
    auto sink = std::make_shared<TOverlapCheckingSink>(object);
    auto dispatcher = std::make_shared<TStdUiDispatcher>();
    int shown = 0;  // UpdateSysParsShow runs on this thread only
    TLinkHooks hooks;
    hooks.Sink = sink;
    hooks.Dispatcher = dispatcher;
    uint16_t shownCell = 0;
    hooks.UpdateSysParsShow = [&](const TUINT16s &pars) {
        ++shown;
        shownCell = pars[19];
    };
    auto intake = std::make_unique<TFrameIntake>(hooks);
    TLinkCore &core = intake->Core();

    const std::vector<TBytes> frames = StreamFrames();
    TPostQueue posted;
    std::atomic<bool> stop{false};
    std::atomic<bool> readerDone{false};
    constexpr int kFrames = 96;  // 1.5 s at 64 Hz
    std::thread reader([&] {
        std::mt19937 random(7);
        auto post = [&](const TBytes &frame) {
            // Bursts as a serial bridge delivers them; never a tail of 5 bytes or fewer.
            size_t at = 0;
            while (at < frame.size()) {
                size_t n = std::uniform_int_distribution<size_t>(64, 1200)(random);
                if (frame.size() - at - std::min(n, frame.size() - at) <= 5)
                    n = frame.size() - at;
                posted.Post(TBytes(frame.begin() + at, frame.begin() + at + n));
                at += n;
            }
        };
        post(frames[0]);
        std::this_thread::sleep_for(100ms);  // the read-parameters action asks one by one
        post(frames[1]);
        std::this_thread::sleep_for(100ms);
        auto next = std::chrono::steady_clock::now();
        for (int n = 0; n < kFrames && !stop; ++n) {
            post(frames[2 + n % 4]);
            if (n % 32 == 31)
                post(frames[1]);  // the module's parameters now and then
            next += 15625us;
            std::this_thread::sleep_until(next);
        }
        readerDone = true;
    });

    int pictures = 0;
    uint64_t lastNumber = 0;
    const auto end = std::chrono::steady_clock::now() + 30s;
    auto nextTick = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        TBytes chunk;
        if (posted.Take(chunk, 2ms))
            intake->Comm1ReceiveData(chunk.data(), uint16_t(chunk.size()));
        else if (readerDone)
            break;  // every chunk handled
        dispatcher->ProcessPending();
        if (std::chrono::steady_clock::now() >= nextTick) {  // the live-view tick
            nextTick += 5ms;
            if (object.GetHaveNewDatas()) {
                auto p = object.GetPublished();
                ASSERT_TRUE(p);
                EXPECT_GT(p->FrameNumber, lastNumber);
                lastNumber = p->FrameNumber;
                EXPECT_EQ(p->BmpPic.Width(), 512);
                EXPECT_LE(p->MinPix.Temperature, p->MaxPix.Temperature);
                object.SetHaveNewDatas(false);
                ++pictures;
            }
            (void)intake->Status();  // the window reads the status at every tick
            object.SetEmissivity(pictures % 2 ? 0.95 : 0.96);
            intake->SetDouFrameUpdate(false);
        }
    }
    stop = true;
    reader.join();
    TBytes rest;
    while (posted.Take(rest, 0ms))
        intake->Comm1ReceiveData(rest.data(), uint16_t(rest.size()));
    intake->WaitIdle();
    const TLinkStatus status = intake->Status();
    EXPECT_TRUE(core.EEIsOK.load());
    EXPECT_TRUE(core.SYSIsOK.load());
    EXPECT_FALSE(core.ComRecvBusy.load());
    intake.reset();

    EXPECT_GE(shown, 1);
    // Frames that find the decoder busy and the queue full are dropped (a slow
    // sanitizer build on a loaded machine drops many, and the live-view ticks see
    // few of the pictures); those handed over all made pictures.
    EXPECT_GE(pictures, 1);
    EXPECT_GE(object.GetPublished()->FrameNumber, 3u);
    // Every frame handed over made a picture but those withheld while a subpage was
    // not yet measured (the first; the decoder may skip a frame of the other subpage).
    EXPECT_GE(object.GetWithheldFrames(), 1u);
    EXPECT_EQ(object.GetPublished()->FrameNumber + object.GetWithheldFrames(),
              uint64_t(sink->fFrames.load()));
    EXPECT_EQ(sink->fOverlaps.load(), 0);
    EXPECT_EQ(status.Check, TCheckVerdict::Correct);
    ASSERT_TRUE(status.Block);
    EXPECT_EQ(status.Block->YearMonth, 0x2103);
    EXPECT_EQ(status.Block->MinuteSecond, 0x4517);
    EXPECT_EQ(shownCell, status.Block->CellMillivolts);
}
