/*
 * Records the visible camera's frames beside a capture and plays them back, and keeps the
 * alignment changes that go with them. The writer pushes RGB frames into an appsrc pipeline that
 * encodes JPEG into Matroska, stamping each frame with its arrival offset from the capture's
 * start. The reader decodes such a file back to packed RGB through an appsink. Writer and reader
 * each own a pipeline plus one element fetched from it by name, release both through Dispose, and
 * learn of failures from the pipeline's bus through TakeBusError. The writer's calls go Open, then
 * Write with strictly increasing arrival times, then Close, and a failed Write ends the track.
 */
#include "session/VisibleTrack.h"

#include "session/GstSupport.h"
#include "session/VisibleAlignmentStore.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace {

// The first error (or, with eos, the end) the bus holds, waiting up to timeout.
QString TakeBusError(GstElement *pipeline, GstClockTime timeout, bool *eos = nullptr) {
    // gst_bus_timed_pop_filtered discards the other message types it passes over. A timeout of 0
    // only looks at what is already queued. An EOS returns an empty string, so callers can tell it
    // from "nothing yet" only through eos.
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *msg = gst_bus_timed_pop_filtered(
        bus, timeout, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    gst_object_unref(bus);
    QString why;
    if (msg) {
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS) {
            if (eos)
                *eos = true;
        } else {
            GError *e = nullptr;
            gst_message_parse_error(msg, &e, nullptr);
            why = e ? QString::fromUtf8(e->message) : QStringLiteral("unknown error");
            if (e)
                g_error_free(e);
        }
        gst_message_unref(msg);
    }
    return why;
}

// The named element is unreffed before the pipeline because it is a separate reference taken by
// gst_bin_get_by_name. The pipeline goes to NULL before its last unref so its elements let go of
// files and devices. Both pointers are reset, so a second call does nothing.
void Dispose(GstElement *&pipeline, GstElement *&inner) {
    if (inner)
        gst_object_unref(inner);
    inner = nullptr;
    if (pipeline) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    pipeline = nullptr;
}

}  // namespace

// QFileInfo's suffix is what follows the last dot of the file name. For "dir/name.kvc" the suffix
// "kvc" (3) plus its dot is cut, giving "dir/name.visible.mkv". "dir/a.b.c" becomes
// "dir/a.b.visible.mkv".
QString VisibleTrackPath(const QString &capturePath) {
    const QFileInfo info(capturePath);
    const QString base = info.suffix().isEmpty()
                             ? capturePath
                             : capturePath.left(capturePath.size() - info.suffix().size() - 1);
    return base + QStringLiteral(".visible.mkv");
}

QString VisibleAlignmentPath(const QString &capturePath) {
    QString path = VisibleTrackPath(capturePath);
    // "dir/name.visible.mkv" becomes "dir/name.visible", then "dir/name.visible.json".
    path.chop(4);  // ".mkv"
    return path + QStringLiteral(".json");
}

namespace {

constexpr const char *kAlignmentFormat = "korvale-visible-track-alignment";
constexpr int kAlignmentVersion = 1;
// A cap checked against the file's size before readAll, so an oversized file is never read into
// memory.
constexpr qint64 kAlignmentMostBytes = 16 * 1024 * 1024;

}  // namespace

// A file of exactly the cap is accepted. Every failure is reported as "path: reason".
bool TVisibleTrackAlignment::Load(const QString &path, QString *error) {
    QFile file(path);
    QString why;
    if (!file.open(QIODevice::ReadOnly))
        why = file.errorString();
    else if (file.size() > kAlignmentMostBytes)
        why = QStringLiteral("too large for a track's alignments");
    else if (FromJson(file.readAll(), &why))
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return false;
}

bool TVisibleTrackAlignment::Save(const QString &path, QString *error) const {
    return SaveAlignmentsFile(path, ToJson(), error);
}

// The changes are built in a local vector and assigned only after every entry passes. A failed
// parse therefore leaves the current changes untouched. Entries are numbered from 1 in messages.
bool TVisibleTrackAlignment::FromJson(const QByteArray &json, QString *error) {
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const std::optional<QJsonObject> root = AlignmentsJsonObject(
        json, kAlignmentFormat, kAlignmentVersion, QStringLiteral("not a visible track's alignments"), error);
    if (!root)
        return false;
    const QJsonValue list = root->value(QLatin1String("alignments"));
    if (!list.isArray() || list.toArray().isEmpty())
        return fail(QStringLiteral("no list of alignments"));
    std::vector<std::pair<int64_t, fusion::TAlignment>> changes;
    int n = 0;
    for (const QJsonValue &v : list.toArray()) {
        ++n;
        const QString where = QStringLiteral("alignment %1: ").arg(n);
        if (!v.isObject())
            return fail(where + QStringLiteral("not an object"));
        const QJsonObject o = v.toObject();
        const QJsonValue time = o.value(QLatin1String("us"));
        const double us = time.toDouble(-1);
        if (!time.isDouble() || us < 0 || us != std::floor(us) || us > 9.0e15)
            return fail(where + QStringLiteral("\"us\" must be a whole number of microseconds, 0 or more"));
        if (!changes.empty() && int64_t(us) < changes.back().first)
            return fail(where + QStringLiteral("earlier than the alignment before it"));
        fusion::TAlignment a;
        QString why;
        if (!AlignmentFromJson(o, a, &why))
            return fail(where + why);
        changes.emplace_back(int64_t(us), a);
    }
    fChanges = std::move(changes);
    return true;
}

QByteArray TVisibleTrackAlignment::ToJson() const {
    QJsonArray list;
    for (const auto &[us, a] : fChanges) {
        QJsonObject o = AlignmentToJson(a);
        // Times go out as doubles. They stay exact up to 2^53 microseconds, the same bound
        // FromJson reads back.
        o.insert(QStringLiteral("us"), double(us));
        list.append(o);
    }
    const QJsonObject root{{QStringLiteral("format"), QLatin1String(kAlignmentFormat)},
                           {QStringLiteral("version"), kAlignmentVersion},
                           {QStringLiteral("alignments"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Repeating the last alignment returns true whatever the time. A time at or before the last change
// overwrites that change's alignment but keeps its time. For example, with {0: A, 5000000: B},
// Add(3000000, C) leaves {0: A, 5000000: C}. Only a new entry has a negative time clamped to 0.
bool TVisibleTrackAlignment::Add(int64_t us, const fusion::TAlignment &alignment) {
    if (!fusion::ValidAlignment(alignment, nullptr))
        return false;
    if (!fChanges.empty() && fChanges.back().second == alignment)
        return true;
    if (!fChanges.empty() && us <= fChanges.back().first)
        fChanges.back().second = alignment;
    else
        fChanges.emplace_back(std::max<int64_t>(0, us), alignment);
    return true;
}

bool TVisibleTrackAlignment::At(int64_t us, fusion::TAlignment &out) const {
    if (fChanges.empty())
        return false;
    // upper_bound finds the first change strictly after us, so the entry before it is in force.
    // With changes at 0 and 5300000, us = 5300000 lands past the second and takes it. us = 5299999
    // takes the first.
    auto it = std::upper_bound(fChanges.begin(), fChanges.end(), us,
                               [](int64_t t, const auto &change) { return t < change.first; });
    // When every change is after us, the first change is used rather than none.
    out = it == fChanges.begin() ? it->second : std::prev(it)->second;
    return true;
}

TVisibleTrackWriter::~TVisibleTrackWriter() {
    Close(nullptr);
}

// Always false, so callers can return it directly.
bool TVisibleTrackWriter::Fail(const QString &why, QString *error) {
    if (error)
        *error = why;
    return false;
}

QString TVisibleTrackWriter::BusError() {
    return TakeBusError(fPipeline, 0);
}

bool TVisibleTrackWriter::Open(const QString &path, int width, int height,
                               std::chrono::steady_clock::time_point start, QString *error) {
    // Closing first finishes any previous track properly before a new one replaces it.
    Close(nullptr);
    std::string message;
    if (!StartGStreamer(&message))
        return Fail(QString::fromStdString(message), error);
    if (width < 16 || width > 4096 || height < 16 || height > 4096)
        return Fail(QStringLiteral("the visible track's size must be 16 to 4096 pixels each way"), error);
    // block=true with max-bytes of eight frames makes Write wait once the encoder falls eight
    // frames behind, instead of queueing without bound. For 640 x 480 that is 7,372,800 bytes.
    // framerate=0/1 declares a variable rate, so the times come only from each buffer's PTS.
    const QString description =
        QStringLiteral("appsrc name=src format=time block=true max-bytes=%1 "
                       "caps=video/x-raw,format=RGB,width=%2,height=%3,framerate=0/1 "
                       "! videoconvert ! jpegenc quality=85 ! matroskamux ! filesink name=file")
            .arg(8 * width * height * 3)
            .arg(width)
            .arg(height);
    GError *err = nullptr;
    // gst_parse_launch can return a pipeline together with an error, so Dispose releases whatever
    // was made.
    fPipeline = gst_parse_launch(description.toUtf8().constData(), &err);
    if (err) {
        const QString why = QString::fromUtf8(err->message);
        g_error_free(err);
        Dispose(fPipeline, fSource);
        return Fail(QStringLiteral("the visible track cannot be made: ") + why, error);
    }
    fSource = gst_bin_get_by_name(GST_BIN(fPipeline), "src");
    GstElement *file = gst_bin_get_by_name(GST_BIN(fPipeline), "file");
    if (file) {
        // Set as a property, never spliced into the description: any file name works.
        g_object_set(file, "location", QFile::encodeName(path).constData(), nullptr);
        gst_object_unref(file);
    }
    // The bus message, if any, is appended in parentheses to say why the pipeline would not start.
    if (!fSource || !file ||
        gst_element_set_state(fPipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        QString why = TakeBusError(fPipeline, 0);
        Dispose(fPipeline, fSource);
        return Fail(QStringLiteral("%1: the visible track cannot be written%2")
                        .arg(path, why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')),
                    error);
    }
    fWidth = width;
    fHeight = height;
    fStart = start;
    // -1 lets a first frame at exactly 0 µs pass the strictly-later test in Write.
    fLastUs = -1;
    fFrames = 0;
    return true;
}

bool TVisibleTrackWriter::Write(const TVisibleFrame &frame, QString *error) {
    if (!fPipeline)
        return Fail(QStringLiteral("the visible track is not open"), error);
    if (frame.width != fWidth || frame.height != fHeight ||
        frame.rgb.size() != static_cast<size_t>(fWidth) * fHeight * 3)
        return Fail(QStringLiteral("a %1 x %2 frame does not fit the %3 x %4 track")
                        .arg(frame.width)
                        .arg(frame.height)
                        .arg(fWidth)
                        .arg(fHeight),
                    error);
    // A frame 33.4 ms after start gives 33400 µs and a PTS of 33,400,000 ns. A second frame in the
    // same microsecond is refused.
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(frame.arrival - fStart).count();
    if (us < 0 || us <= fLastUs)
        return Fail(QStringLiteral("a visible frame earlier than the track's start or its previous frame"),
                    error);
    // appsrc takes a buffer of its own (the caller's frame stays theirs).
    GstBuffer *buffer = gst_buffer_new_memdup(frame.rgb.data(), frame.rgb.size());
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(us) * GST_USECOND;
    GST_BUFFER_DTS(buffer) = GST_BUFFER_PTS(buffer);
    // gst_app_src_push_buffer takes ownership of the buffer whatever it returns. With block=true
    // this call may wait for room in the queue.
    if (gst_app_src_push_buffer(GST_APP_SRC(fSource), buffer) != GST_FLOW_OK) {
        const QString why = BusError();
        Dispose(fPipeline, fSource);
        return Fail(QStringLiteral("the visible track stopped: ") +
                        (why.isEmpty() ? QStringLiteral("refused") : why),
                    error);
    }
    // Encoding and writing run on the pipeline's own threads, so their errors reach the bus later
    // rather than through push's return value. Each Write therefore checks the bus and ends the
    // track on the first error.
    const QString why = BusError();
    if (!why.isEmpty()) {
        Dispose(fPipeline, fSource);
        return Fail(QStringLiteral("the visible track stopped: ") + why, error);
    }
    fLastUs = us;
    ++fFrames;
    return true;
}

// A writer that is not open counts as closed, which keeps the destructor and repeated calls
// harmless.
bool TVisibleTrackWriter::Close(QString *error) {
    if (!fPipeline)
        return true;
    gst_app_src_end_of_stream(GST_APP_SRC(fSource));
    // The muxer writes its index and closes the file at the end of the stream.
    bool eos = false;
    // Waits up to 10 s for the end of stream or an error. The pipeline is disposed either way, and
    // false is returned when the error came first or the wait ran out.
    const QString why = TakeBusError(fPipeline, 10 * GST_SECOND, &eos);
    Dispose(fPipeline, fSource);
    if (!eos)
        return Fail(QStringLiteral("the visible track was not finished: ") +
                        (why.isEmpty() ? QStringLiteral("no end in 10 s") : why),
                    error);
    return true;
}

TVisibleTrackReader::~TVisibleTrackReader() {
    Close();
}

void TVisibleTrackReader::Close() {
    Dispose(fPipeline, fSink);
}

bool TVisibleTrackReader::Open(const QString &path, QString *error) {
    Close();
    fError.clear();
    auto fail = [&](const QString &why) {
        Close();
        if (error)
            *error = why;
        return false;
    };
    std::string message;
    if (!StartGStreamer(&message))
        return fail(QString::fromStdString(message));
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("%1: no such file").arg(path));
    GError *err = nullptr;
    // sync=false hands frames over as fast as they decode. max-buffers=4 with drop=false pauses
    // decoding while four frames wait, so no frame is lost.
    fPipeline = gst_parse_launch(
        "filesrc name=file ! matroskademux ! jpegdec ! videoconvert ! video/x-raw,format=RGB "
        "! appsink name=sink sync=false max-buffers=4 drop=false",
        &err);
    if (err) {
        const QString why = QString::fromUtf8(err->message);
        g_error_free(err);
        return fail(why);
    }
    GstElement *file = gst_bin_get_by_name(GST_BIN(fPipeline), "file");
    g_object_set(file, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(file);
    fSink = gst_bin_get_by_name(GST_BIN(fPipeline), "sink");
    if (gst_element_set_state(fPipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return fail(QStringLiteral("%1: not a visible track (%2)").arg(path, TakeBusError(fPipeline, 0)));
    // Prerolled: the file is a track with a first picture (or it fails here).
    const GstStateChangeReturn ret = gst_element_get_state(fPipeline, nullptr, nullptr, 10 * GST_SECOND);
    if (ret == GST_STATE_CHANGE_FAILURE)
        return fail(QStringLiteral("%1: not a visible track (%2)").arg(path, TakeBusError(fPipeline, 0)));
    gst_element_set_state(fPipeline, GST_STATE_PLAYING);
    return true;
}

bool TVisibleTrackReader::Next(TVisibleTrackFrame &out) {
    if (!fPipeline)
        return false;
    // A sample that is null because the stream ended is a clean end and leaves fError empty.
    // Otherwise the bus's error, or "stalled" after 10 s, is kept. The reader closes in both
    // cases, so later calls return false.
    GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(fSink), 10 * GST_SECOND);
    if (!sample) {
        if (!gst_app_sink_is_eos(GST_APP_SINK(fSink))) {
            fError = TakeBusError(fPipeline, 0);
            if (fError.isEmpty())
                fError = QStringLiteral("the visible track stalled");
        }
        Close();
        return false;
    }
    bool ok = false;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    GstMapInfo map;
    if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
        // GStreamer may pad RGB rows beyond w * 3. For w = 641 the row is 1923 bytes and the
        // stride 1924. The size check only needs the last row's pixels, not its padding, and the
        // rows are gathered into packed row * h bytes.
        const size_t stride = static_cast<size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
        const size_t row = static_cast<size_t>(w) * 3;
        if (h > 0 && stride >= row && map.size >= stride * (h - 1) + row && GST_BUFFER_PTS_IS_VALID(buffer)) {
            out.width = w;
            out.height = h;
            out.rgb.resize(row * h);
            CopyGstVideoRows(map.data, stride, row, h, out.rgb.data());
            // Converting nanoseconds back to microseconds recovers the value Write stamped. A
            // buffer without a valid PTS counts as damage.
            out.us = static_cast<int64_t>(GST_BUFFER_PTS(buffer) / GST_USECOND);
            ok = true;
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    if (!ok) {
        fError = QStringLiteral("a damaged frame in the visible track");
        Close();
    }
    return ok;
}
