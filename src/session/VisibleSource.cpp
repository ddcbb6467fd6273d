/*
 * Captures a visible camera through a GStreamer pipeline on a thread of its own and hands the
 * newest frame to the owning thread. Start checks the settings, builds a pipeline description
 * ending in an RGB appsink, and starts Run. Run calls RunOnce until Stop, waiting between attempts
 * with a delay that doubles. RunOnce copies each sample into a pooled TVisibleFrame, swaps it into
 * fLatest under fMutex, and wakes the owning thread, where TThreadWakeup turns that into
 * frameArrived; state changes reach stateChanged the same way. Readers take fLatest by shared
 * pointer, so a frame being read is never refilled, because only spares are handed out.
 */
#include "session/VisibleSource.h"

#include "session/GstSupport.h"
#include "timing/ThreadWakeup.h"

#include <QThread>

#include <algorithm>
#include <cstring>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace {

using Clock = std::chrono::steady_clock;

// RunOnce looks the sink up by this name, and ValidSettings refuses a user pipeline that contains
// it.
constexpr const char *kSinkName = "korvale_visible_sink";

// Frees a GStreamer object at the end of a scope.
template <typename T, void (*Free)(T *)>
struct TOwned {
    T *p = nullptr;
    TOwned() = default;
    explicit TOwned(T *q) : p(q) {}
    ~TOwned() {
        if (p)
            Free(p);
    }
    // Copying is deleted so that one reference is never released twice.
    TOwned(const TOwned &) = delete;
    TOwned &operator=(const TOwned &) = delete;
};

// Plain functions, so that each one matches TOwned's `void (*)(T *)` parameter exactly.
void UnrefObject(GstElement *e) {
    gst_object_unref(e);
}
void UnrefBus(GstBus *b) {
    gst_object_unref(b);
}
void UnrefSample(GstSample *s) {
    gst_sample_unref(s);
}
void UnrefMessage(GstMessage *m) {
    gst_message_unref(m);
}

QString Quoted(const QString &text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

// The frames a source hands out: each goes back here when its last holder lets go of
// it, so the reading thread fills the few in flight (the newest, the one on show, the
// one being filled) again and allocates nothing per frame. Held by the source and,
// weakly, by every frame out: a frame let go of after its source is gone is deleted.
class TVisibleFramePool : public std::enable_shared_from_this<TVisibleFramePool> {
public:
    TVisibleFramePool() { fSpare.reserve(kSpare); }

    // Takes a spare under fMutex or, when none is left, allocates a new frame; the deleter then
    // returns it to this pool instead of deleting it.
    std::shared_ptr<TVisibleFrame> Take() {
        std::unique_ptr<TVisibleFrame> frame;
        {
            std::lock_guard lock(fMutex);
            if (!fSpare.empty()) {
                frame = std::move(fSpare.back());
                fSpare.pop_back();
            }
        }
        if (!frame)
            frame = std::make_unique<TVisibleFrame>();
        return std::shared_ptr<TVisibleFrame>(frame.release(),
                                              [pool = weak_from_this()](TVisibleFrame *done) {
                                                  if (const auto p = pool.lock())
                                                      p->Give(done);
                                                  else
                                                      delete done;
                                              });
    }

private:
    static constexpr size_t kSpare = 4;

    // Ownership is taken first, so a frame beyond the kSpare spares is deleted when `owned` leaves
    // scope; at most four frames are kept.
    void Give(TVisibleFrame *frame) {
        std::unique_ptr<TVisibleFrame> owned(frame);
        std::lock_guard lock(fMutex);
        if (fSpare.size() < kSpare)
            fSpare.push_back(std::move(owned));  // reserved: does not allocate
    }

    std::mutex fMutex;
    std::vector<std::unique_ptr<TVisibleFrame>> fSpare;  // under fMutex
};

// Lists capture devices with raw video as a display name and a /dev path, one entry per path,
// sorted by path; the list is empty when GStreamer cannot start.
QList<TVisibleCamera> ListVisibleCameras() {
    QList<TVisibleCamera> cameras;
    if (!StartGStreamer(nullptr))
        return cameras;
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    GstCaps *caps = gst_caps_new_empty_simple("video/x-raw");
    gst_device_monitor_add_filter(monitor, "Video/Source", caps);
    gst_caps_unref(caps);
    GList *devices = gst_device_monitor_get_devices(monitor);
    for (GList *d = devices; d; d = d->next) {
        GstDevice *device = GST_DEVICE(d->data);
        TVisibleCamera camera;
        gchar *name = gst_device_get_display_name(device);
        camera.name = QString::fromUtf8(name ? name : "");
        g_free(name);
        // The keys are tried in order, and the first value that starts with "/dev/" wins; a device
        // with none of them is left out.
        if (GstStructure *props = gst_device_get_properties(device)) {
            // v4l2's provider names the node "device.path"; PipeWire's "api.v4l2.path".
            for (const char *key : {"device.path", "api.v4l2.path", "object.path"}) {
                if (const gchar *path = gst_structure_get_string(props, key)) {
                    if (std::strncmp(path, "/dev/", 5) == 0) {
                        camera.device = QString::fromUtf8(path);
                        break;
                    }
                }
            }
            gst_structure_free(props);
        }
        // Two providers can report the same node, so only its first appearance is kept.
        if (!camera.device.isEmpty() &&
            std::none_of(cameras.begin(), cameras.end(),
                         [&](const TVisibleCamera &c) { return c.device == camera.device; }))
            cameras.push_back(camera);
    }
    // Each list item holds a reference, and g_list_free_full drops them together with the list.
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    // Plain text order: /dev/video10 sorts before /dev/video2.
    std::sort(cameras.begin(), cameras.end(),
              [](const TVisibleCamera &a, const TVisibleCamera &b) { return a.device < b.device; });
    return cameras;
}

// fPool must be a shared_ptr, because Take calls weak_from_this, which needs an object owned by
// one.
TVisibleSource::TVisibleSource(QObject *parent)
    : QObject(parent), fFrameWake(new TThreadWakeup(this)), fStateWake(new TThreadWakeup(this)),
      fPool(std::make_shared<TVisibleFramePool>()) {
    // The source's thread wakes this object's thread; the signals go from there.
    connect(fFrameWake, &TThreadWakeup::Woken, this, &TVisibleSource::frameArrived);
    connect(fStateWake, &TThreadWakeup::Woken, this, &TVisibleSource::stateChanged);
}

// Stop joins the reading thread before the members go, since Run uses this object's fields.
TVisibleSource::~TVisibleSource() {
    Stop();
}

bool TVisibleSource::ValidSettings(const TVisibleSourceSettings &s, QString *error) {
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // The size is checked even for None, so a None setting with a width of 8 is still refused.
    if (s.width < 16 || s.width > 4096 || s.height < 16 || s.height > 4096)
        return fail(QStringLiteral("the visible picture's size must be 16 to 4096 pixels each way"));
    switch (s.kind) {
    case TVisibleSourceSettings::TKind::None: return true;
    case TVisibleSourceSettings::TKind::Camera:
        // The device is put between double quotes in the pipeline text, which is why a '"' or a
        // '\' in it is refused.
        if (!s.device.startsWith(QLatin1String("/dev/")) || s.device.contains(QLatin1Char('"')) ||
            s.device.contains(QLatin1Char('\\')))
            return fail(QStringLiteral("a camera is a device such as /dev/video0"));
        return true;
    case TVisibleSourceSettings::TKind::Pipeline: {
        const QString p = s.pipeline.trimmed();
        if (p.isEmpty())
            return fail(QStringLiteral("the camera pipeline is empty"));
        // PipelineDescription appends " ! videoconvert …" itself, so a pipeline already ending in
        // '!' would give "! !".
        if (p.endsWith(QLatin1Char('!')))
            return fail(QStringLiteral("the camera pipeline ends in '!': leave the last link out"));
        // RunOnce pulls from the appsink that the description appends, found by name, so a user
        // pipeline that brings an appsink or that name is refused.
        if (p.contains(QLatin1String("appsink")) || p.contains(QLatin1String(kSinkName)))
            return fail(
                QStringLiteral("the camera pipeline must end in raw video, without a sink of its own"));
        return true;
    }
    }
    // Reached only for a kind value outside the enum's three.
    return fail(QStringLiteral("unknown kind of camera"));
}

// For example, camera /dev/video0 at 640×480 gives: v4l2src device="/dev/video0" ! videoconvert !
// videoscale ! video/x-raw,format=RGB,width=640,height=480 ! appsink name=… max-buffers=1
// drop=true sync=false enable-last-sample=false.
QString TVisibleSource::PipelineDescription(const TVisibleSourceSettings &s) {
    QString head;
    // A camera is live: the newest frame as it comes. Any other pipeline (a file, a
    // test source) is played at its own pace; a live one (RTSP) brings its latency.
    QString sync = QStringLiteral("true");
    if (s.kind == TVisibleSourceSettings::TKind::Camera) {
        head = QStringLiteral("v4l2src device=") + Quoted(s.device);
        sync = QStringLiteral("false");
    } else {
        head = s.pipeline.trimmed();
    }
    // max-buffers=1 with drop=true keeps only the newest sample in the sink, so a slow reader
    // skips frames instead of falling behind.
    return head +
           QStringLiteral(" ! videoconvert ! videoscale ! video/x-raw,format=RGB,width=%1,height=%2")
               .arg(s.width)
               .arg(s.height) +
           QStringLiteral(" ! appsink name=%1 max-buffers=1 drop=true sync=%2 enable-last-sample=false")
               .arg(QLatin1String(kSinkName), sync);
}

// Stop comes first, so a running thread is joined before fStop and fLatest are reset. A None
// setting just stops the camera and returns true.
bool TVisibleSource::Start(const TVisibleSourceSettings &settings, QString *error) {
    Stop();
    if (!ValidSettings(settings, error))
        return false;
    if (settings.kind == TVisibleSourceSettings::TKind::None)
        return true;
    std::string message;
    if (!StartGStreamer(&message)) {
        if (error)
            *error = QString::fromStdString(message);
        return false;
    }
    {
        // fLatest is cleared so Latest returns false until the new pipeline delivers, instead of
        // showing a frame from the previous camera.
        std::lock_guard lock(fMutex);
        fStop = false;
        fLatest.reset();
    }
    fFrames = 0;
    fFailures = 0;
    // Each Start begins its back-off from the first delay.
    fRetryMs = fFirstRetryMs;
    SetState(TVisibleState::Starting, QString());
    // The description is built here and moved into the thread, so Run never touches the settings.
    fThread = std::thread([this, d = PipelineDescription(settings)] { Run(d); });
    return true;
}

void TVisibleSource::Stop() {
    // There is nothing to do when no thread was started, which includes after a None Start.
    if (!fThread.joinable())
        return;
    {
        std::lock_guard lock(fMutex);
        fStop = true;
    }
    // A retry wait in Run ends at once. Inside RunOnce the stop is seen after the current pull,
    // which waits at most 50 ms.
    fWake.notify_all();
    fThread.join();
    // Set after the join, so Off is the last state: the thread returns on a stop without setting
    // another state.
    SetState(TVisibleState::Off, QString());
}

// Copies the whole frame into `out`; LatestShared shares the frame instead of copying it.
bool TVisibleSource::Latest(TVisibleFrame &out) const {
    const std::shared_ptr<const TVisibleFrame> newest = LatestShared();
    if (!newest)
        return false;
    out = *newest;
    return true;
}

std::shared_ptr<const TVisibleFrame> TVisibleSource::LatestShared() const {
    std::lock_guard lock(fMutex);
    return fLatest;
}

TVisibleState TVisibleSource::State() const {
    std::lock_guard lock(fMutex);
    return fState;
}

QString TVisibleSource::Message() const {
    std::string message;
    {
        std::lock_guard lock(fMutex);
        message = fMessage;
    }
    return QString::fromStdString(message);
}

// The delays are clamped: the first to at least 1 ms, the last to at least the first, so (0, 0)
// gives 1 ms for both.
void TVisibleSource::SetRetryDelays(int firstMs, int lastMs) {
    fFirstRetryMs = std::max(1, firstMs);
    fLastRetryMs = std::max(fFirstRetryMs, lastMs);
    fRetryMs = fFirstRetryMs;
}

// Only a change of state or message is signalled, so repeating Running with the same text emits
// nothing.
void TVisibleSource::SetState(TVisibleState state, const QString &message) {
    const std::string utf8 = message.toStdString();
    {
        std::lock_guard lock(fMutex);
        if (fState == state && fMessage == utf8)
            return;
        fState = state;
        fMessage = utf8;
    }
    // Also called from the reading thread; there it goes through fStateWake, so stateChanged comes
    // out on this object's thread.
    if (QThread::currentThread() == thread())
        emit stateChanged();
    else
        fStateWake->Wake();
}

// True once Stop has asked. With ms 0 it only checks the flag; otherwise it sleeps up to ms unless
// Stop notifies it.
bool TVisibleSource::WaitStop(int ms) {
    std::unique_lock lock(fMutex);
    return fWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return fStop; });
}

// Each attempt's reason becomes the Failed message: with a delay of 500 ms, "the camera's stream
// ended; trying again in 0.5 s".
void TVisibleSource::Run(QString description) {
    for (;;) {
        const QString reason = RunOnce(description);
        // RunOnce also returns when it is stopped; checking here keeps a stop from counting as a
        // failure.
        if (WaitStop(0))
            return;
        ++fFailures;
        const int delay = fRetryMs.load();
        SetState(TVisibleState::Failed,
                 QStringLiteral("%1; trying again in %2 s").arg(reason, QString::number(delay / 1000.0)));
        if (WaitStop(delay))
            return;
        // Delays double up to fLastRetryMs: with 500 and 8000 they go 500, 1000, 2000, 4000, 8000,
        // 8000. A delivered frame resets the delay to the first.
        fRetryMs = std::min(delay * 2, fLastRetryMs);
        SetState(TVisibleState::Starting, QString());
    }
}

// One pipeline lifetime: it is built and played, and samples are pulled until a stop, an error,
// the end of the stream or a silence, with the reason returned as text. Every GStreamer object is
// released by the TOwned and TStopPipeline destructors on each return.
QString TVisibleSource::RunOnce(const QString &description) {
    GError *err = nullptr;
    const QByteArray utf8 = description.toUtf8();
    // gst_parse_launch may return a pipeline together with an error. Here any error counts as a
    // failure, and TOwned still releases the pipeline.
    TOwned<GstElement, UnrefObject> pipeline(gst_parse_launch(utf8.constData(), &err));
    if (err) {
        const QString message =
            QStringLiteral("the camera pipeline cannot be built: ") + QString::fromUtf8(err->message);
        g_error_free(err);
        return message;
    }
    if (!pipeline.p)
        return QStringLiteral("the camera pipeline cannot be built");
    TOwned<GstElement, UnrefObject> sink(gst_bin_get_by_name(GST_BIN(pipeline.p), kSinkName));
    TOwned<GstBus, UnrefBus> bus(gst_element_get_bus(pipeline.p));
    if (!sink.p || !bus.p)
        return QStringLiteral("the camera pipeline has no picture output");
    // Declared after sink and bus, so it is destroyed first: the pipeline goes to NULL before any
    // reference is dropped, including when starting fails below.
    struct TStopPipeline {
        GstElement *p;
        ~TStopPipeline() { gst_element_set_state(p, GST_STATE_NULL); }
    } stopAtEnd{pipeline.p};
    if (gst_element_set_state(pipeline.p, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The bus usually says why (no such device, busy, refused caps).
        TOwned<GstMessage, UnrefMessage> msg(gst_bus_pop_filtered(bus.p, GST_MESSAGE_ERROR));
        QString why = QStringLiteral("the camera cannot be started");
        if (msg.p) {
            GError *e = nullptr;
            gst_message_parse_error(msg.p, &e, nullptr);
            if (e) {
                why += QStringLiteral(": ") + QString::fromUtf8(e->message);
                g_error_free(e);
            }
        }
        return why;
    }
    // The silence clock starts at PLAYING, so a camera that never delivers also fails after
    // fSilenceMs.
    Clock::time_point lastFrame = Clock::now();
    for (;;) {
        if (WaitStop(0))
            return QStringLiteral("stopped");
        // The 50 ms timeout bounds both how long a Stop waits and how often the bus is polled.
        TOwned<GstSample, UnrefSample> sample(
            gst_app_sink_try_pull_sample(GST_APP_SINK(sink.p), 50 * GST_MSECOND));
        const Clock::time_point now = Clock::now();
        if (sample.p) {
            GstVideoInfo info;
            GstBuffer *buffer = gst_sample_get_buffer(sample.p);
            GstCaps *caps = gst_sample_get_caps(sample.p);
            GstMapInfo map;
            if (buffer && caps && gst_video_info_from_caps(&info, caps) &&
                gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
                const size_t stride = static_cast<size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
                const size_t row = static_cast<size_t>(w) * 3;
                // The last row needs no padding after it: 640×480 at a stride of 1920 needs
                // 1920·479 + 1920 = 921600 bytes. A sample that falls short is skipped.
                if (stride >= row && map.size >= stride * (h - 1) + row) {
                    // Sequence numbers start at 1 after each Start and keep counting across
                    // retries.
                    const uint64_t sequence = fFrames.load() + 1;
                    // Filled while no one else holds it, then put in place of the last.
                    std::shared_ptr<TVisibleFrame> frame = fPool->Take();
                    frame->width = w;
                    frame->height = h;
                    // Rows are stored packed, without stride padding: row × h bytes.
                    frame->rgb.resize(row * h);
                    CopyGstVideoRows(map.data, stride, row, h, frame->rgb.data());
                    frame->arrival = now;
                    frame->sequence = sequence;
                    // The swap publishes the new frame and takes the previous one out under the
                    // lock. The previous one is released after the lock is dropped, because
                    // returning it to the pool takes the pool's own mutex.
                    std::shared_ptr<const TVisibleFrame> last = std::move(frame);
                    {
                        std::lock_guard lock(fMutex);
                        fLatest.swap(last);
                    }
                    last.reset();  // back to the spares unless someone holds it
                    fFrames = sequence;
                    lastFrame = now;
                    // Running is set on the first frame and again on the first frame after any
                    // Failed. The message is the pipeline's first element, e.g. v4l2src
                    // device="/dev/video0".
                    if (sequence == 1 || State() != TVisibleState::Running) {
                        fRetryMs = fFirstRetryMs;  // it works again: the next failure waits briefly
                        SetState(TVisibleState::Running, QString::fromUtf8(utf8.left(utf8.indexOf(" ! "))));
                    }
                    // fCallback runs on the reading thread, before the owning thread is woken.
                    if (fCallback)
                        fCallback(sequence);
                    // A slot on frameArrived reads LatestShared, which may already hold a newer
                    // frame than this sequence.
                    fFrameWake->Wake();
                }
                gst_buffer_unmap(buffer, &map);
            }
        }
        // Polled without waiting after each pull, so errors and the end of the stream are noticed
        // within about 50 ms.
        TOwned<GstMessage, UnrefMessage> msg(
            gst_bus_pop_filtered(bus.p, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS)));
        if (msg.p) {
            if (GST_MESSAGE_TYPE(msg.p) == GST_MESSAGE_EOS)
                return QStringLiteral("the camera's stream ended");
            GError *e = nullptr;
            gchar *debug = nullptr;
            gst_message_parse_error(msg.p, &e, &debug);
            QString why = QStringLiteral("the camera failed");
            if (e) {
                why += QStringLiteral(": ") + QString::fromUtf8(e->message);
                g_error_free(e);
            }
            g_free(debug);
            return why;
        }
        // Checked as well as the bus message; both give the same reason.
        if (gst_app_sink_is_eos(GST_APP_SINK(sink.p)))
            return QStringLiteral("the camera's stream ended");
        // With fSilenceMs at 3000 the reason reads "no picture from the camera for 3.0 s", with
        // one decimal.
        if (now - lastFrame > std::chrono::milliseconds(fSilenceMs))
            return QStringLiteral("no picture from the camera for %1 s").arg(fSilenceMs / 1000.0, 0, 'f', 1);
    }
}
