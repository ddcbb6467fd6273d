/*
 * Combines a TFrameComposer and a TVideoEncoder into an export writer. Open checks the path's
 * format and the speed before it opens the encoder at the composer's size. Each Write composes one
 * frame and passes its pixels to the encoder with a timestamp, and Finish closes the encoder. One
 * composer serves every frame, so its analysis and legend cache carry over from frame to frame.
 */
#include "ui/render/VideoExport.h"

#include <optional>

namespace {

class TVideoExport : public TExportWriter {
public:
    TVideoExport(const TComposeOptions &options, int speed) : fComposer(options), fSpeed(speed) {}

    bool Open(const std::string &path, std::string *error) {
        const std::optional<TVideoFormat> format = VideoFormatOfPath(path);
        if (!format)
            return ExportFail(error, "\"" + path + "\": a video file name ends in .mp4 or .gif");
        // Only these four speeds pass; any other fails before a file is opened.
        if (fSpeed != 1 && fSpeed != 2 && fSpeed != 4 && fSpeed != 8)
            return ExportFail(error, "A video plays at 1, 2, 4 or 8 times the recorded pace, not " +
                                         std::to_string(fSpeed));
        return fEncoder.Open(path, *format, TFrameComposer::kWidth, TFrameComposer::kHeight, error,
                             TVideoPixels::Rgb32);
    }

    bool Write(const TExportFrame &frame, std::string *error) override {
        if (!frame.Published)
            return ExportFail(error, "Frame " + std::to_string(frame.Index) + " has no picture");
        // A frame whose bitmap is not the sensor picture's size is refused, since the composer
        // lays the picture out at exactly that size.
        if (frame.Published->BmpPic.Width() != TMLX90640::kBmpWidth ||
            frame.Published->BmpPic.Height() != TMLX90640::kBmpHeight)
            return ExportFail(error, "Frame " + std::to_string(frame.Index) + " has no picture");
        // The first frame that gets this far sets the start time and so lands at 0; refused frames
        // never set it.
        if (!fStart)
            fStart = frame.TimeSeconds;
        const QImage image = fComposer.Compose(*frame.Published, frame.TimeSeconds);
        // For example, with a start at 100.0 s, a frame at 102.0 s and speed 4, the frame is
        // stamped at 0.5 s; bytesPerLine passes the row stride.
        return fEncoder.AddFrame(image.constBits(), int(image.bytesPerLine()),
                                 (frame.TimeSeconds - *fStart) / fSpeed, error);
    }

    bool Finish(std::string *error) override { return fEncoder.Finish(error); }

private:
    TFrameComposer fComposer;
    TVideoEncoder fEncoder;
    int fSpeed;
    std::optional<double> fStart;
};

}  // namespace

std::unique_ptr<TExportWriter> OpenVideoExport(const std::string &path, const TComposeOptions &options,
                                               int speed, std::string *error) {
    auto writer = std::make_unique<TVideoExport>(options, speed);
    // When Open fails the writer is dropped and the reason is left in error.
    if (!writer->Open(path, error))
        return nullptr;
    return writer;
}
