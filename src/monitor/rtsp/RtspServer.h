#pragma once
// The service's RTSP streams: each module at rtsp://HOST:PORT/<module> as H.264
// (constrained baseline, 4:2:0) of the picture its page shows, for video recorders
// that take any camera (Frigate, go2rtc, Home Assistant).
//
// Built on gst-rtsp-server with x264enc (GStreamer's "ugly" plugins, in Debian's main
// archive): x264 is the encoder these recorders are tested against, and its
// zerolatency tuning emits every picture as soon as it is given (no look-ahead, no
// B-frames), which keeps the stream about one picture behind the module.
//
// A module's encoder exists only while somebody watches: the first viewer's request
// builds its pipeline (one pipeline shared by every viewer of that module), a feeder
// thread then hands it each new picture (at most `MaxRate` a second), and when the
// last viewer leaves (TEARDOWN, a closed connection or a session that times out) the
// feeder stops and the pipeline is taken down.
//
// The server runs its own GLib main loop on its own thread; the picture source is
// called from feeder threads and must be safe for that.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TRtspSettings {
    std::string Address = "127.0.0.1";
    int Port = 8554;  // 0: any free port (tests)
    // Both set: RTSP basic and digest authentication are required.
    std::string User;
    std::string Password;
    int MaxRate = 30;  // pictures a second at most
    // A session whose viewer stopped sending keep-alives ends after this long.
    int SessionTimeoutSeconds = 10;
};

// A module's picture as JPEG with its frame number.
struct TRtspPicture {
    std::shared_ptr<const std::string> Jpeg;
    uint64_t Frame = 0;
};

class TRtspServer {
public:
    // Waits up to `timeout` for a picture of `module` newer than frame `after`; false
    // when none came (or the service closes).
    using TWaitPicture = std::function<bool(const std::string &module, uint64_t after,
                                            std::chrono::milliseconds timeout, TRtspPicture &picture)>;
    // The module's frames a second as measured now (0 when unknown): the stream's
    // declared rate, capped at MaxRate.
    using TModuleRate = std::function<double(const std::string &module)>;

    TRtspServer(TRtspSettings settings, std::vector<std::string> modules, TWaitPicture waitPicture,
                TModuleRate moduleRate);
    ~TRtspServer();
    TRtspServer(const TRtspServer &) = delete;
    TRtspServer &operator=(const TRtspServer &) = delete;

    // Binds the listening socket and starts serving; false with the reason in *error
    // ("address in use", a missing GStreamer element, …).
    bool Start(std::string *error);
    void Stop();

    // The port bound (useful with Port 0), 0 before Start.
    int BoundPort() const;
    // Viewers connected now, over all modules.
    int Viewers() const;
    // Pictures handed to the encoder of a module since start (0 while nobody watched).
    uint64_t PicturesEncoded(const std::string &module) const;
    // Encoders (one per watched module) running now.
    int EncodersRunning() const;

    // A refusal of the settings before start: an address other than loopback without
    // a user and password, a port outside 0..65535, a rate below 1. Empty when sound.
    static std::string CheckSettings(const TRtspSettings &settings);

    struct TImpl;

private:
    std::unique_ptr<TImpl> fImpl;
};
