/*
 * Keeps one entry per module in a map fixed at construction, plus the names in their given order.
 * Readers copy a view under the entry's mutex, and Update's notify wakes WaitForFrame. Jpeg copies
 * its inputs under that mutex, then encodes under a separate JpegMutex so that encoding never
 * holds up the writer. The result is cached per frame number and visible sequence.
 */
#include "monitor/reading/MonitorBoard.h"

#include "monitor/picture/ThermalPicture.h"
#include "pipeline/MLX90640.h"

// With a duplicate name, emplace keeps the first entry while fOrder lists the name twice.
TMonitorBoard::TMonitorBoard(const std::vector<TModuleView> &modules) {
    for (const TModuleView &m : modules) {
        auto entry = std::make_unique<TEntry>();
        entry->View = m;
        fOrder.push_back(m.Name);
        fEntries.emplace(m.Name, std::move(entry));
    }
}

std::vector<std::string> TMonitorBoard::Names() const {
    return fOrder;
}

std::optional<TModuleView> TMonitorBoard::Get(const std::string &name) const {
    const auto it = fEntries.find(name);
    if (it == fEntries.end())
        return std::nullopt;
    std::lock_guard<std::mutex> lock(it->second->Mutex);
    return it->second->View;
}

std::vector<TModuleView> TMonitorBoard::All() const {
    std::vector<TModuleView> out;
    // Every name in fOrder has an entry, so Get never returns nullopt here. Each view is copied
    // under its own lock, one module at a time.
    for (const std::string &name : fOrder)
        out.push_back(*Get(name));
    return out;
}

std::pair<std::shared_ptr<const std::string>, uint64_t> TMonitorBoard::Jpeg(const std::string &name) {
    const auto it = fEntries.find(name);
    if (it == fEntries.end())
        return {nullptr, 0};
    TEntry &e = *it->second;
    std::shared_ptr<const TMLX90640Published> frame;
    std::vector<TRegion> regions;
    TVisibleLayer visible;
    uint64_t visibleSequence = 0;
    {
        std::lock_guard<std::mutex> lock(e.Mutex);
        frame = e.View.Frame;
        regions = e.View.Regions;
        visible = e.View.Visible;
        visibleSequence = e.View.VisibleSequence;
    }
    if (!frame)
        return {nullptr, 0};
    std::lock_guard<std::mutex> lock(e.JpegMutex);
    // For example, cached frame 41 with visible 7 is encoded again when visible 8 arrives for the
    // same frame. An empty result from a failed encoding is kept and not retried until one of the
    // two changes.
    if (!e.JpegBytes || e.JpegFrame != frame->FrameNumber || e.JpegVisible != visibleSequence) {
        e.JpegBytes =
            std::make_shared<const std::string>(EncodeJpeg(ComposeThermalImage(*frame, regions, &visible)));
        e.JpegFrame = frame->FrameNumber;
        e.JpegVisible = visibleSequence;
    }
    return {e.JpegBytes, e.JpegFrame};
}

bool TMonitorBoard::WaitForFrame(const std::string &name, uint64_t after, std::chrono::milliseconds timeout) {
    const auto it = fEntries.find(name);
    if (it == fEntries.end())
        return false;
    TEntry &e = *it->second;
    std::unique_lock<std::mutex> lock(e.Mutex);
    return e.Changed.wait_for(lock, timeout, [&] {
        return fClosed.load() || (e.View.Frame && e.View.Frame->FrameNumber > after);
    }) && !fClosed.load();
}

TLiveCapture *TMonitorBoard::Live(const std::string &name) {
    const auto it = fEntries.find(name);
    return it == fEntries.end() ? nullptr : &it->second->Live;
}

void TMonitorBoard::Close() {
    fClosed.store(true);
    for (auto &[name, e] : fEntries) {
        { std::lock_guard<std::mutex> lock(e->Mutex); }
        e->Changed.notify_all();
        e->Live.Close();
    }
}
