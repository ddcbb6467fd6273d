#include "export/VideoEncoder.h"

#include "export/ExportFrame.h"
#include "pipeline/WholeFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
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
    AVFrame *pending = nullptr;  // converted, waiting for the next picture's time (its duration)
    AVPacket *packet = nullptr;
    bool headerWritten = false;
    bool failed = false;
    int64_t lastPts = -1;
    int64_t lastDuration = 0;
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

    // Sends the pending picture, shown for `duration` ticks.
    bool SendPending(int64_t duration, std::string *error) {
        if (!pending)
            return true;
        durations[pending->pts] = duration;
        lastDuration = duration;
        const bool ok = Encode(pending, error);
        av_frame_free(&pending);
        return ok;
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
    const AVCodec *encoder =
        gif ? avcodec_find_encoder(AV_CODEC_ID_GIF) : avcodec_find_encoder_by_name("libx264");
    if (!encoder)
        return f->Fail(error, gif ? "FFmpeg has no GIF encoder" : "FFmpeg has no libx264 encoder");
    int status = avformat_alloc_output_context2(&f->mux, nullptr, gif ? "gif" : "mp4", nullptr);
    if (status < 0 || !f->mux)
        return f->Fail(error, AvError(status));
    f->stream = avformat_new_stream(f->mux, nullptr);
    f->codec = avcodec_alloc_context3(encoder);
    f->packet = av_packet_alloc();
    if (!f->stream || !f->codec || !f->packet)
        return f->Fail(error, "out of memory");
    AVCodecContext *c = f->codec;
    c->width = width;
    c->height = height;
    c->time_base = AVRational{1, TicksPerSecond(format)};
    c->framerate = AVRational{8, 1};  // the module's usual rate; the times decide
    c->pix_fmt = gif ? AV_PIX_FMT_RGB8 : AV_PIX_FMT_YUV420P;
    if (!gif) {
        c->max_b_frames = 0;
        c->gop_size = 64;
        c->thread_count = 2;
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "crf", "23", 0);
    }
    if (f->mux->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((status = avcodec_open2(c, encoder, nullptr)) < 0)
        return f->Fail(error, AvError(status));
    if ((status = avcodec_parameters_from_context(f->stream->codecpar, c)) < 0)
        return f->Fail(error, AvError(status));
    f->stream->time_base = c->time_base;
    if ((status = avio_open(&f->mux->pb, f->file->TemporaryPath().c_str(), AVIO_FLAG_WRITE)) < 0)
        return f->Fail(error, AvError(status));
    if ((status = avformat_write_header(f->mux, nullptr)) < 0)
        return f->Fail(error, AvError(status));
    f->headerWritten = true;
    const AVPixelFormat source = pixels == TVideoPixels::Rgb32 ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_RGB24;
    f->sws = sws_getContext(width, height, source, width, height, c->pix_fmt, SWS_BILINEAR, nullptr, nullptr,
                            nullptr);
    if (!f->sws)
        return f->Fail(error, "no conversion of the pictures' colours");
    return true;
}

bool TVideoEncoder::AddFrame(const uint8_t *pixels, int stride, double seconds, std::string *error) {
    if (!f || f->failed || !f->headerWritten)
        return ExportFail(error, "Cannot write the video: it is not open");
    int64_t pts = std::isfinite(seconds) ? std::llround(seconds * TicksPerSecond(f->format)) : 0;
    if (pts <= f->lastPts)
        pts = f->lastPts + 1;
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return f->Fail(error, "out of memory");
    frame->format = f->codec->pix_fmt;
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
    ++f->frames;
    return true;
}

bool TVideoEncoder::Finish(std::string *error) {
    if (!f || f->failed || !f->headerWritten)
        return ExportFail(error, "Cannot write the video: it is not open");
    if (f->frames == 0)
        return f->Fail(error, "no picture to write");
    const int64_t last = f->lastDuration > 0 ? f->lastDuration : TicksPerSecond(f->format) / 8;
    if (!f->SendPending(last, error) || !f->Encode(nullptr, error))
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
