#include "export/VideoEncoder.h"

#include "export/ExportFrame.h"
#include "pipeline/WholeFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace {

std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Ticks per second of the presentation times: milliseconds for MP4, the GIF's own
// hundredths.
int TicksPerSecond(TVideoFormat format) {
    return format == TVideoFormat::Gif ? 100 : 1000;
}

// The most pictures a second the file shows, and the least ticks between two.
int MaxRate(TVideoFormat format) {
    return format == TVideoFormat::Gif ? 50 : 60;
}
int MinTicks(TVideoFormat format) {
    return format == TVideoFormat::Gif ? 2 : 1;
}

struct TGraphDeleter {
    void operator()(AVFilterGraph *g) const { avfilter_graph_free(&g); }
};
using TGraph = std::unique_ptr<AVFilterGraph, TGraphDeleter>;

struct TFrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;

AVFilterContext *AddFilter(AVFilterGraph *graph, const char *filter, const char *name,
                           const std::string &args) {
    AVFilterContext *context = nullptr;
    if (avfilter_graph_create_filter(&context, avfilter_get_by_name(filter), name,
                                     args.empty() ? nullptr : args.c_str(), nullptr, graph) < 0)
        return nullptr;
    return context;
}

std::string BufferArgs(int width, int height) {
    return "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
           ":pix_fmt=" + std::to_string(int(AV_PIX_FMT_RGB32)) + ":time_base=1/100:pixel_aspect=1/1";
}

// The palette of up to 256 colours that libavfilter's palettegen makes of `picture`
// (RGB32): a 16 x 16 picture of them.
TFramePtr MakePalette(const AVFrame *picture, std::string *why) {
    TGraph graph(avfilter_graph_alloc());
    AVFilterContext *in =
        graph ? AddFilter(graph.get(), "buffer", "in", BufferArgs(picture->width, picture->height)) : nullptr;
    AVFilterContext *gen =
        in ? AddFilter(graph.get(), "palettegen", "gen", "max_colors=256:stats_mode=full") : nullptr;
    AVFilterContext *out = gen ? AddFilter(graph.get(), "buffersink", "out", "") : nullptr;
    TFramePtr palette(av_frame_alloc());
    int status = AVERROR(ENOMEM);
    if (!out || !palette || (status = avfilter_link(in, 0, gen, 0)) < 0 ||
        (status = avfilter_link(gen, 0, out, 0)) < 0 ||
        (status = avfilter_graph_config(graph.get(), nullptr)) < 0 ||
        (status = av_buffersrc_add_frame_flags(in, const_cast<AVFrame *>(picture),
                                               AV_BUFFERSRC_FLAG_KEEP_REF)) < 0 ||
        (status = av_buffersrc_add_frame(in, nullptr)) < 0 ||
        (status = av_buffersink_get_frame(out, palette.get())) < 0) {
        *why = "no palette for the GIF: " + AvError(status);
        return nullptr;
    }
    return palette;
}

}  // namespace

std::optional<TVideoFormat> VideoFormatOfPath(const std::string &path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return std::nullopt;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "mp4")
        return TVideoFormat::Mp4;
    if (ext == "gif")
        return TVideoFormat::Gif;
    return std::nullopt;
}

struct TVideoEncoder::TState {
    std::string path;
    std::unique_ptr<TWholeFile> file;
    TVideoFormat format = TVideoFormat::Mp4;
    int width = 0, height = 0;
    AVFormatContext *mux = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    SwsContext *sws = nullptr;
    AVPixelFormat converted =
        AV_PIX_FMT_NONE;  // the pictures after sws: yuv420p, or RGB32 for the GIF's palette
    TGraph palette;       // GIF: the pictures to the palette's colours
    AVFilterContext *paletteIn = nullptr, *paletteOut = nullptr;
    AVFrame *pending = nullptr;  // converted, waiting for the next picture's time (its duration)
    AVPacket *packet = nullptr;
    bool started = false;  // the encoder is open and the file's header written
    bool failed = false;
    int64_t lastPts = -1;
    int64_t lastSlot = -1;
    int64_t firstStep = 0;  // ticks between the first two pictures handed over: the video's rate
    double lastSeconds = 0.0,
           lastStep = 0.0;  // the last picture handed over, and its distance from the one before
    int handed = 0;
    double firstSeconds = 0.0;             // the first picture's time: the video starts with it
    std::map<int64_t, int64_t> durations;  // by pts, for the packets the encoder gives back
    int frames = 0;

    ~TState() {
        av_frame_free(&pending);
        av_packet_free(&packet);
        sws_freeContext(sws);
        avcodec_free_context(&codec);
        if (mux) {
            if (mux->pb)
                avio_closep(&mux->pb);
            avformat_free_context(mux);
        }
    }

    bool Fail(std::string *error, const std::string &why) {
        failed = true;
        if (file)
            file->Abandon();  // nothing stays behind, even while this encoder lives on
        return ExportFail(error, "Cannot write \"" + path + "\": " + why);
    }

    // Opens the encoder at the pictures' rate, the GIF's palette of the first picture,
    // and writes the file's header.
    bool Start(std::string *error) {
        const bool gif = format == TVideoFormat::Gif;
        const AVCodec *encoder =
            gif ? avcodec_find_encoder(AV_CODEC_ID_GIF) : avcodec_find_encoder_by_name("libx264");
        if (!encoder)
            return Fail(error, gif ? "FFmpeg has no GIF encoder" : "FFmpeg has no libx264 encoder");
        codec = avcodec_alloc_context3(encoder);
        if (!codec)
            return Fail(error, "out of memory");
        AVCodecContext *c = codec;
        c->width = width;
        c->height = height;
        c->time_base = AVRational{1, TicksPerSecond(format)};
        // The rate of the first two pictures handed over, at most the file's (the
        // module's 8 Hz for a single one), by which x264 chooses the stream's level.
        c->framerate = firstStep > 0
                           ? av_d2q(std::min<double>(MaxRate(format),
                                                     double(TicksPerSecond(format)) / double(firstStep)),
                                    100000)
                           : AVRational{8, 1};
        c->pix_fmt = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
        if (!gif) {
            c->max_b_frames = 0;
            c->gop_size = 64;
            c->thread_count = 2;
            av_opt_set(c->priv_data, "preset", "ultrafast", 0);
            av_opt_set(c->priv_data, "crf", "23", 0);
        }
        if (mux->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int status = avcodec_open2(c, encoder, nullptr);
        if (status < 0)
            return Fail(error, AvError(status));
        if ((status = avcodec_parameters_from_context(stream->codecpar, c)) < 0)
            return Fail(error, AvError(status));
        stream->time_base = c->time_base;
        if (gif && !StartPalette(error))
            return false;
        AVDictionary *options = nullptr;
        if (!gif)
            av_dict_set(&options, "movflags", "+faststart", 0);  // the index first: plays while loading
        status = avformat_write_header(mux, &options);
        av_dict_free(&options);
        if (status < 0)
            return Fail(error, AvError(status));
        started = true;
        return true;
    }

    // The graph that gives every picture the palette of the first one (pending).
    bool StartPalette(std::string *error) {
        std::string why;
        TFramePtr colours = MakePalette(pending, &why);
        if (!colours)
            return Fail(error, why);
        palette.reset(avfilter_graph_alloc());
        AVFilterGraph *g = palette.get();
        paletteIn = g ? AddFilter(g, "buffer", "in", BufferArgs(width, height)) : nullptr;
        AVFilterContext *colourIn =
            paletteIn ? AddFilter(g, "buffer", "palette", BufferArgs(16, 16)) : nullptr;
        AVFilterContext *use = colourIn ? AddFilter(g, "paletteuse", "use", "dither=none") : nullptr;
        paletteOut = use ? AddFilter(g, "buffersink", "out", "") : nullptr;
        int status = AVERROR(ENOMEM);
        if (!paletteOut || (status = avfilter_link(paletteIn, 0, use, 0)) < 0 ||
            (status = avfilter_link(colourIn, 0, use, 1)) < 0 ||
            (status = avfilter_link(use, 0, paletteOut, 0)) < 0 ||
            (status = avfilter_graph_config(g, nullptr)) < 0 ||
            (status = av_buffersrc_add_frame(colourIn, colours.get())) < 0 ||
            (status = av_buffersrc_add_frame(colourIn, nullptr)) < 0)
            return Fail(error, "no palette for the GIF: " + AvError(status));
        return true;
    }

    // Passes what the encoder has ready to the file; `frame` null drains it.
    bool Encode(AVFrame *frame, std::string *error) {
        int status = avcodec_send_frame(codec, frame);
        if (status < 0)
            return Fail(error, AvError(status));
        for (;;) {
            status = avcodec_receive_packet(codec, packet);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return true;
            if (status < 0)
                return Fail(error, AvError(status));
            if (const auto it = durations.find(packet->pts); it != durations.end()) {
                packet->duration = it->second;
                durations.erase(it);
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            status = av_interleaved_write_frame(mux, packet);
            av_packet_unref(packet);
            if (status < 0)
                return Fail(error, AvError(status));
        }
    }

    // A GIF's picture through the palette to the encoder; `frame` null drains both.
    bool EncodeWithPalette(AVFrame *frame, std::string *error) {
        int status = frame ? av_buffersrc_add_frame_flags(paletteIn, frame, AV_BUFFERSRC_FLAG_KEEP_REF)
                           : av_buffersrc_add_frame(paletteIn, nullptr);
        if (status < 0)
            return Fail(error, AvError(status));
        for (;;) {
            TFramePtr indexed(av_frame_alloc());
            if (!indexed)
                return Fail(error, "out of memory");
            status = av_buffersink_get_frame(paletteOut, indexed.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                break;
            if (status < 0)
                return Fail(error, AvError(status));
            indexed->pict_type = AV_PICTURE_TYPE_NONE;
            if (!Encode(indexed.get(), error))
                return false;
        }
        return frame || Encode(nullptr, error);
    }

    // Sends the pending picture, shown for `duration` ticks.
    bool SendPending(int64_t duration, std::string *error) {
        if (!pending)
            return true;
        if (!started && !Start(error))
            return false;
        durations[pending->pts] = duration;
        const bool ok = palette ? EncodeWithPalette(pending, error) : Encode(pending, error);
        av_frame_free(&pending);
        return ok;
    }

    bool Drain(std::string *error) {
        return palette ? EncodeWithPalette(nullptr, error) : Encode(nullptr, error);
    }
};

TVideoEncoder::TVideoEncoder() = default;
TVideoEncoder::~TVideoEncoder() = default;

int TVideoEncoder::Frames() const {
    return f ? f->frames : 0;
}

bool TVideoEncoder::Open(const std::string &path, TVideoFormat format, int width, int height,
                         std::string *error, TVideoPixels pixels) {
    av_log_set_level(AV_LOG_ERROR);  // errors come back as results; no encoder statistics
    f = std::make_unique<TState>();
    f->path = path;
    f->format = format;
    f->width = width;
    f->height = height;
    if (width <= 0 || height <= 0 || (format == TVideoFormat::Mp4 && (width % 2 || height % 2)))
        return f->Fail(error, "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                  " pixels cannot be encoded");
    f->file = std::make_unique<TWholeFile>(path, TWholeFileMode::ByName);
    if (f->file->TemporaryPath().empty()) {
        f->failed = true;
        return ExportFail(error, f->file->Error());
    }
    const bool gif = format == TVideoFormat::Gif;
    if (!(gif ? avcodec_find_encoder(AV_CODEC_ID_GIF) : avcodec_find_encoder_by_name("libx264")))
        return f->Fail(error, gif ? "FFmpeg has no GIF encoder" : "FFmpeg has no libx264 encoder");
    // Named by the file it writes: the MP4 muxer reads it back to move its index first.
    int status = avformat_alloc_output_context2(&f->mux, nullptr, gif ? "gif" : "mp4",
                                                f->file->TemporaryPath().c_str());
    if (status < 0 || !f->mux)
        return f->Fail(error, AvError(status));
    f->stream = avformat_new_stream(f->mux, nullptr);
    f->packet = av_packet_alloc();
    if (!f->stream || !f->packet)
        return f->Fail(error, "out of memory");
    if ((status = avio_open(&f->mux->pb, f->file->TemporaryPath().c_str(), AVIO_FLAG_WRITE)) < 0)
        return f->Fail(error, AvError(status));
    f->converted = gif ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_YUV420P;
    const AVPixelFormat source = pixels == TVideoPixels::Rgb32 ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_RGB24;
    f->sws = sws_getContext(width, height, source, width, height, f->converted, SWS_BILINEAR, nullptr,
                            nullptr, nullptr);
    if (!f->sws)
        return f->Fail(error, "no conversion of the pictures' colours");
    return true;
}

bool TVideoEncoder::AddFrame(const uint8_t *pixels, int stride, double seconds, std::string *error) {
    if (!f || f->failed || !f->mux)
        return ExportFail(error, "Cannot write the video: it is not open");
    if (!std::isfinite(seconds))
        seconds = f->handed ? f->lastSeconds + f->firstSeconds : 0.0;
    // The video starts with its first picture, wherever that stands in the recording.
    if (!f->handed)
        f->firstSeconds = seconds;
    seconds -= f->firstSeconds;
    if (f->handed && seconds > f->lastSeconds)
        f->lastStep = seconds - f->lastSeconds;
    // The pace of the pictures handed over (not of those kept): the video's rate.
    if (f->handed && f->firstStep == 0 && seconds > f->lastSeconds)
        f->firstStep = std::max<int64_t>(1, std::llround(f->lastStep * TicksPerSecond(f->format)));
    f->lastSeconds = std::max(seconds, f->lastSeconds);
    ++f->handed;
    // Faster pictures than the file shows: one per 1/60 s (1/50 s) slot is kept, the
    // first that falls in it (so the video never runs faster than the slots).
    const int64_t slot = int64_t(std::floor(seconds * MaxRate(f->format) + 1e-6));
    if (f->lastSlot >= 0 && slot <= f->lastSlot)
        return true;
    const int64_t pts = std::max<int64_t>(std::llround(seconds * TicksPerSecond(f->format)),
                                          f->lastPts < 0 ? 0 : f->lastPts + MinTicks(f->format));
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return f->Fail(error, "out of memory");
    frame->format = f->converted;
    frame->width = f->width;
    frame->height = f->height;
    int status = av_frame_get_buffer(frame, 0);
    if (status < 0) {
        av_frame_free(&frame);
        return f->Fail(error, AvError(status));
    }
    const uint8_t *src[1] = {pixels};
    const int srcStride[1] = {stride};
    sws_scale(f->sws, src, srcStride, 0, f->height, frame->data, frame->linesize);
    frame->pts = pts;
    // The picture before is shown until this one.
    if (f->pending && !f->SendPending(pts - f->pending->pts, error)) {
        av_frame_free(&frame);
        return false;
    }
    f->pending = frame;
    f->lastPts = pts;
    f->lastSlot = slot;
    ++f->frames;
    return true;
}

bool TVideoEncoder::Finish(std::string *error) {
    if (!f || f->failed || !f->mux)
        return ExportFail(error, "Cannot write the video: it is not open");
    if (f->frames == 0)
        return f->Fail(error, "no picture to write");
    // The last picture lasts until one picture interval after the last handed over.
    const int tps = TicksPerSecond(f->format);
    const double end = f->lastSeconds + (f->lastStep > 0 ? f->lastStep : 0.125);
    const int64_t last = std::max<int64_t>(std::llround(end * tps) - f->lastPts, MinTicks(f->format));
    if (!f->SendPending(last, error) || !f->Drain(error))
        return false;
    int status = av_write_trailer(f->mux);
    if (status < 0)
        return f->Fail(error, AvError(status));
    status = avio_closep(&f->mux->pb);
    if (status < 0)
        return f->Fail(error, AvError(status));
    if (!f->file->Commit()) {
        f->failed = true;
        return ExportFail(error, f->file->Error());
    }
    return true;
}
