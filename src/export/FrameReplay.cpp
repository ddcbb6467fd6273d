#include "export/FrameReplay.h"

#include "pipeline/PipelineBuffers.h"

#include <algorithm>
#include <atomic>

// Passes the words on to the sensor image object and counts the frames it abandons.
class TFrameReplay::TCountingSink : public TFrameSink {
public:
    explicit TCountingSink(TMLX90640 &object) : fObject(object) {}
    void SetEEPROMArr(const TUINT16s &words) override { fObject.SetEEPROMArr(words); }
    void SetRAMArr(const TUINT16s &words) override {
        // A frame withheld while the other subpage has not been measured yet is no
        // failure: its pixels go into the next picture.
        const uint64_t withheld = fObject.GetWithheldFrames();
        if (!fObject.SetRAMArr(words) && fObject.GetWithheldFrames() == withheld)
            fAbandoned.fetch_add(1);
    }
    int Abandoned() const { return fAbandoned.load(); }

private:
    TMLX90640 &fObject;
    std::atomic<int> fAbandoned{0};
};

TFrameReplay::TFrameReplay()
    : fSink(std::make_shared<TCountingSink>(fObject)), fDispatcher(std::make_shared<TStdUiDispatcher>()) {
    TLinkHooks hooks;
    hooks.Sink = fSink;
    hooks.Dispatcher = fDispatcher;
    fIntake = std::make_unique<TFrameIntake>(hooks);
}

TFrameReplay::~TFrameReplay() {
    fIntake.reset();  // before the sensor image object it hands frames to
}

int TFrameReplay::Abandoned() const {
    return fSink->Abandoned();
}

void TFrameReplay::Feed(const uint8_t *data, size_t len, std::vector<TReplayFrame> &frames) {
    const TFrameType type = FrameTypeOf(data, len);
    if (type != TFrameType::None)
        fLastFrameType = type;
    constexpr size_t kPiece = 4096;
    for (size_t at = 0; at < len; at += kPiece) {
        const size_t n = std::min(kPiece, len - at);
        fIntake->Comm1ReceiveData(data + at, uint16_t(n));
        fIntake->WaitIdle();
    }
    // A withheld frame (the recording's first, half its field unmeasured) keeps its
    // number: the frames that follow are numbered as they stand in the recording.
    const uint64_t withheld = fObject.GetWithheldFrames();
    fNextIndex += int(withheld - fLastWithheld);
    fLastWithheld = withheld;
    auto published = fObject.GetPublished();
    if (published && published->FrameNumber != fLastFrameNumber) {
        fLastFrameNumber = published->FrameNumber;
        fObject.SetHaveNewDatas(false);
        frames.push_back({fNextIndex++, fLastFrameType, std::move(published)});
    }
}
