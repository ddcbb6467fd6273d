/*
 * Serves each configured module as an RTSP mount whose shared pipeline turns JPEG pictures into
 * H.264. Start checks the settings and the GStreamer elements, builds the server, its
 * authentication and one factory per module, binds the socket and runs a private GLib main loop on
 * its own thread. When a viewer's request builds a module's pipeline, OnMediaConfigure sets its
 * caps and key interval and starts a TFeeder thread that pulls pictures through WaitPicture into
 * the appsrc. When the media is unprepared its feeder is told to stop and moved to Retired, where
 * the two-second cleanup tick joins it once Done; Stop quits the loop from its own thread and
 * releases everything.
 */
#include "monitor/rtsp/RtspServer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

namespace {

// The role the configured user's token carries and every factory requires when credentials are
// set.
constexpr const char *kViewerRole = "viewer";

// JPEG pictures in, H.264 RTP out. The caps of the source and the encoder's key
// interval are set per media, from the module's rate: a key picture every second
// lets a second viewer join quickly.
const char *const kLaunchLine =
    "( appsrc name=src is-live=true format=time do-timestamp=true ! jpegdec ! videoconvert ! "
    "video/x-raw,format=I420,colorimetry=bt601 ! x264enc name=enc tune=zerolatency speed-preset=ultrafast "
    "bitrate=2000 ! video/x-h264,profile=constrained-baseline ! rtph264pay name=pay0 pt=96 "
    "config-interval=-1 )";

// Only these names and addresses starting with 127. count as loopback; CheckSettings lets only
// them go without a user and password.
bool IsLoopback(const std::string &address) {
    return address == "127.0.0.1" || address == "::1" || address == "localhost" ||
           address.rfind("127.", 0) == 0;
}

// Hands each new picture of one module to one running pipeline, at most MaxRate a
// second (a credit of up to two pictures keeps a module just above the cap from
// being halved).
struct TFeeder {
    // The mount name, used both to ask WaitPicture for pictures and to find this module's Encoded
    // counter.
    std::string Module;
    GstElement *AppSrc = nullptr;  // owned reference
    // Set by OnMediaUnprepared, Stop or the destructor; Feed checks it once per pass, each pass
    // waiting with a 250 ms timeout.
    std::atomic<bool> Stop{false};
    // Set by Feed as its very last step; OnCleanup moves only feeders that have it, so their join
    // does not wait on a running loop.
    std::atomic<bool> Done{false};
    std::thread Thread;

    // Stop comes before the join so a thread still looping leaves it; the appsrc reference goes
    // only after the thread that pushes into it is gone.
    ~TFeeder() {
        Stop = true;
        if (Thread.joinable())
            Thread.join();
        if (AppSrc)
            gst_object_unref(AppSrc);
    }
};

// Destroy notify of each wrapped buffer: deletes the heap-held shared_ptr, dropping the buffer's
// share of the JPEG when GStreamer frees the memory.
void ReleasePicture(gpointer data) {
    delete static_cast<std::shared_ptr<const std::string> *>(data);
}

}  // namespace

// State shared by the public methods, the loop thread's callbacks and the feeder threads; the
// atomics and FeederMutex are what those threads touch together.
struct TRtspServer::TImpl {
    // One per module, owned by Mounts through unique_ptr so the pointer given to media-configure
    // keeps its address while the vector grows.
    struct TMount {
        TImpl *Owner;
        std::string Module;
    };

    TRtspSettings Settings;
    std::vector<std::string> Modules;
    TWaitPicture WaitPicture;
    TModuleRate ModuleRate;

    GMainContext *Context = nullptr;
    GMainLoop *Loop = nullptr;
    GstRTSPServer *Server = nullptr;
    GSource *ServerSource = nullptr;
    GSource *CleanupSource = nullptr;
    std::thread LoopThread;
    std::vector<std::unique_ptr<TMount>> Mounts;

    std::atomic<int> BoundPort{0};
    std::atomic<int> Viewers{0};
    std::map<std::string, std::atomic<uint64_t>> Encoded;  // keys fixed at construction

    std::mutex FeederMutex;
    std::map<GstRTSPMedia *, std::unique_ptr<TFeeder>> Feeders;
    std::vector<std::unique_ptr<TFeeder>> Retired;  // stopping; joined on the cleanup tick

    // Runs on a feeder's own thread until Stop: asks for a picture newer than the last one seen,
    // lets it through only on enough credit, and hands the JPEG to the appsrc without copying it.
    void Feed(TFeeder &feeder) {
        const double maxRate = std::max(1, Settings.MaxRate);
        // Every module got its key in the constructor and mounts are made from the same list, so
        // this lookup finds an entry.
        std::atomic<uint64_t> &encoded = Encoded.find(feeder.Module)->second;
        uint64_t last = 0;
        // Credit starts at one so the first picture goes out at once. Example at maxRate 10:
        // pictures 80 ms apart add 0.8 each, so after the first about four of every five pass,
        // near 10 a second.
        double credit = 1.0;
        auto lastTime = std::chrono::steady_clock::now();
        while (!feeder.Stop) {
            TRtspPicture picture;
            // A timeout just loops again, so Stop is seen after each wait.
            if (!WaitPicture(feeder.Module, last, std::chrono::milliseconds(250), picture))
                continue;
            // last advances even for a picture skipped below, so no picture is offered twice.
            last = picture.Frame;
            const auto now = std::chrono::steady_clock::now();
            // The cap of two keeps a long pause from releasing a burst of pictures afterwards.
            credit = std::min(2.0, credit + std::chrono::duration<double>(now - lastTime).count() * maxRate);
            lastTime = now;
            if (credit < 1.0 || !picture.Jpeg || picture.Jpeg->empty())
                continue;
            credit -= 1.0;
            // The heap copy of the shared_ptr keeps the JPEG alive as long as the buffer wraps it;
            // the const data is wrapped without a copy, hence read-only memory.
            auto *holder = new std::shared_ptr<const std::string>(picture.Jpeg);
            GstBuffer *buffer =
                gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<char *>((*holder)->data()),
                                            (*holder)->size(), 0, (*holder)->size(), holder, ReleasePicture);
            // A pipeline that is flushing (starting, changing state, going down)
            // refuses the picture; the feeder keeps offering the next ones until it is
            // told to stop, so a flush never leaves a viewer waiting on a dead feed.
            if (gst_app_src_push_buffer(GST_APP_SRC(feeder.AppSrc), buffer) == GST_FLOW_OK)
                ++encoded;
        }
        // Set only after the last push, so a join from OnCleanup finds a thread that no longer
        // touches AppSrc.
        feeder.Done = true;
    }

    // A viewer asked for a module that nobody watched: its pipeline was just built.
    static void OnMediaConfigure(GstRTSPMediaFactory *, GstRTSPMedia *media, gpointer data) {
        auto *mount = static_cast<TMount *>(data);
        TImpl &self = *mount->Owner;
        GstElement *element = gst_rtsp_media_get_element(media);
        // Both are named in the launch line; when either is not found the media runs without a
        // feeder and any reference taken is dropped.
        GstElement *appsrc = gst_bin_get_by_name_recurse_up(GST_BIN(element), "src");
        GstElement *encoder = gst_bin_get_by_name_recurse_up(GST_BIN(element), "enc");
        // The children found hold their own references, so the bin's is no longer needed.
        gst_object_unref(element);
        if (!appsrc || !encoder) {
            if (appsrc)
                gst_object_unref(appsrc);
            if (encoder)
                gst_object_unref(encoder);
            return;
        }
        // The measured rate rounded, MaxRate when unknown, then held within 1..MaxRate: 12.4 fps
        // with MaxRate 30 gives 12, 45 gives 30, 0 gives 30.
        const double measured = self.ModuleRate ? self.ModuleRate(mount->Module) : 0.0;
        const int rate =
            std::clamp(measured > 0 ? static_cast<int>(std::lround(measured)) : self.Settings.MaxRate, 1,
                       std::max(1, self.Settings.MaxRate));
        GstCaps *caps = gst_caps_new_simple("image/jpeg", "framerate", GST_TYPE_FRACTION, rate, 1, nullptr);
        // Never more than two pictures wait for the encoder: a late one is dropped, the
        // feeder never blocks.
        g_object_set(appsrc, "caps", caps, "max-buffers", guint64{2}, "leaky-type",
                     GST_APP_LEAKY_TYPE_DOWNSTREAM, nullptr);
        gst_caps_unref(caps);
        // A key-frame interval equal to the rate in pictures gives one key picture a second.
        g_object_set(encoder, "key-int-max", guint(rate), nullptr);
        gst_object_unref(encoder);

        // The feeder takes over the appsrc reference and releases it in its destructor.
        auto feeder = std::make_unique<TFeeder>();
        feeder->Module = mount->Module;
        feeder->AppSrc = appsrc;
        TFeeder *raw = feeder.get();
        {
            std::lock_guard<std::mutex> lock(self.FeederMutex);
            // Keyed by media so OnMediaUnprepared finds it; inserted under the lock because Stop
            // and EncodersRunning read the map from other threads.
            self.Feeders[media] = std::move(feeder);
        }
        g_signal_connect(media, "unprepared", G_CALLBACK(OnMediaUnprepared), &self);
        // The thread starts only after the feeder is in Feeders, so every running feeder is held
        // by Feeders or Retired where Stop can reach it.
        raw->Thread = std::thread([&self, raw] { self.Feed(*raw); });
    }

    // The last viewer of a module left: its feeder stops (and is joined later, off
    // the loop's thread).
    static void OnMediaUnprepared(GstRTSPMedia *media, gpointer data) {
        auto &self = *static_cast<TImpl *>(data);
        std::lock_guard<std::mutex> lock(self.FeederMutex);
        const auto it = self.Feeders.find(media);
        if (it == self.Feeders.end())
            return;
        // Only marked here: a join would hold the loop's thread for up to one wait; OnCleanup
        // joins it once Done.
        it->second->Stop = true;
        self.Retired.push_back(std::move(it->second));
        self.Feeders.erase(it);
    }

    static void OnNewSession(GstRTSPClient *, GstRTSPSession *session, gpointer data) {
        auto &self = *static_cast<TImpl *>(data);
        // At least one second, whatever the setting.
        gst_rtsp_session_set_timeout(session,
                                     static_cast<guint>(std::max(1, self.Settings.SessionTimeoutSeconds)));
    }

    static void OnClientClosed(GstRTSPClient *, gpointer data) { --static_cast<TImpl *>(data)->Viewers; }

    static void OnClientConnected(GstRTSPServer *, GstRTSPClient *client, gpointer data) {
        auto &self = *static_cast<TImpl *>(data);
        // Counted per connection, over all modules; the closed handler takes it back.
        ++self.Viewers;
        g_signal_connect(client, "closed", G_CALLBACK(OnClientClosed), &self);
        g_signal_connect(client, "new-session", G_CALLBACK(OnNewSession), &self);
    }

    // Every two seconds: sessions whose viewer went silent end, stopped feeders are
    // joined.
    static gboolean OnCleanup(gpointer data) {
        auto &self = *static_cast<TImpl *>(data);
        // Sessions past their timeout are removed here, which is how a silent viewer's session
        // ends.
        GstRTSPSessionPool *pool = gst_rtsp_server_get_session_pool(self.Server);
        gst_rtsp_session_pool_cleanup(pool);
        g_object_unref(pool);
        std::vector<std::unique_ptr<TFeeder>> finished;
        {
            std::lock_guard<std::mutex> lock(self.FeederMutex);
            // Done feeders go to the back and are moved out; destroying them outside the lock
            // keeps their joins from holding up OnMediaUnprepared, Stop and EncodersRunning.
            auto it = std::partition(self.Retired.begin(), self.Retired.end(),
                                     [](const std::unique_ptr<TFeeder> &f) { return !f->Done; });
            std::move(it, self.Retired.end(), std::back_inserter(finished));
            self.Retired.erase(it, self.Retired.end());
        }
        return G_SOURCE_CONTINUE;  // `finished` joins and releases here, unlocked
    }

    // Runs on the loop's thread when stopping: no new viewers, every session ends.
    static gboolean OnShutdown(gpointer data) {
        auto &self = *static_cast<TImpl *>(data);
        // Destroying the server's source first takes new connections away before sessions and
        // clients are removed.
        if (self.ServerSource) {
            g_source_destroy(self.ServerSource);
            g_source_unref(self.ServerSource);
            self.ServerSource = nullptr;
        }
        GstRTSPSessionPool *pool = gst_rtsp_server_get_session_pool(self.Server);
        gst_rtsp_session_pool_filter(
            pool, [](GstRTSPSessionPool *, GstRTSPSession *, gpointer) { return GST_RTSP_FILTER_REMOVE; },
            nullptr);
        g_object_unref(pool);
        gst_rtsp_server_client_filter(
            self.Server, [](GstRTSPServer *, GstRTSPClient *, gpointer) { return GST_RTSP_FILTER_REMOVE; },
            nullptr);
        // Quitting after the removals, on this thread, lets LoopThread's run return so Stop's join
        // ends.
        g_main_loop_quit(self.Loop);
        return G_SOURCE_REMOVE;
    }
};

TRtspServer::TRtspServer(TRtspSettings settings, std::vector<std::string> modules, TWaitPicture waitPicture,
                         TModuleRate moduleRate)
    : fImpl(std::make_unique<TImpl>()) {
    fImpl->Settings = std::move(settings);
    fImpl->Modules = std::move(modules);
    fImpl->WaitPicture = std::move(waitPicture);
    fImpl->ModuleRate = std::move(moduleRate);
    // Every key exists before any thread runs and none is added later, so Feed and PicturesEncoded
    // read the map without the mutex.
    for (const std::string &m : fImpl->Modules)
        fImpl->Encoded[m] = 0;
}

TRtspServer::~TRtspServer() {
    // Returns at once when the server never started or already stopped.
    Stop();
}

std::string TRtspServer::CheckSettings(const TRtspSettings &s) {
    // Port 0 passes: the system picks a free port, read back as BoundPort.
    if (s.Port < 0 || s.Port > 65535)
        return "rtsp: port " + std::to_string(s.Port) + " is outside 0..65535";
    if (s.MaxRate < 1)
        return "rtsp: max_rate must be at least 1";
    if (s.User.empty() != s.Password.empty())
        return "rtsp: user and password go together";
    if (!IsLoopback(s.Address) && s.User.empty())
        return "rtsp: listening on " + s.Address +
               " needs a user and password (only loopback may go without)";
    return {};
}

bool TRtspServer::Start(std::string *error) {
    auto fail = [&](const std::string &message) {
        if (error)
            *error = message;
        return false;
    };
    if (const std::string bad = CheckSettings(fImpl->Settings); !bad.empty())
        return fail(bad);
    GError *gerror = nullptr;
    if (!gst_init_check(nullptr, nullptr, &gerror)) {
        const std::string message = gerror ? gerror->message : "unknown";
        g_clear_error(&gerror);
        return fail("rtsp: GStreamer does not start: " + message);
    }
    // Checked up front so a missing plugin is reported by Start and not when the first viewer asks
    // for a stream.
    for (const char *element : {"appsrc", "jpegdec", "videoconvert", "x264enc", "rtph264pay"}) {
        GstElementFactory *factory = gst_element_factory_find(element);
        if (!factory)
            return fail(std::string("rtsp: the GStreamer element ") + element + " is not installed");
        gst_object_unref(factory);
    }

    TImpl &d = *fImpl;
    d.Server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(d.Server, d.Settings.Address.c_str());
    gst_rtsp_server_set_service(d.Server, std::to_string(d.Settings.Port).c_str());
    g_signal_connect(d.Server, "client-connected", G_CALLBACK(TImpl::OnClientConnected), &d);

    // The presence of a user decides both the authentication object here and the role each factory
    // requires below.
    const bool secured = !d.Settings.User.empty();
    if (secured) {
        GstRTSPAuth *auth = gst_rtsp_auth_new();
        GstRTSPToken *token =
            gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, kViewerRole, nullptr);
        gchar *basic = gst_rtsp_auth_make_basic(d.Settings.User.c_str(), d.Settings.Password.c_str());
        // Basic and digest accept the same user and password and give the same token.
        gst_rtsp_auth_add_basic(auth, basic, token);
        g_free(basic);
        gst_rtsp_auth_add_digest(auth, d.Settings.User.c_str(), d.Settings.Password.c_str(), token);
        gst_rtsp_auth_set_supported_methods(
            auth, static_cast<GstRTSPAuthMethod>(GST_RTSP_AUTH_BASIC | GST_RTSP_AUTH_DIGEST));
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(d.Server, auth);
        g_object_unref(auth);
    }

    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(d.Server);
    for (const std::string &module : d.Modules) {
        GstRTSPMediaFactory *factory = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(factory, kLaunchLine);
        // Shared: every viewer of a module gets the same media, hence one encoder and one feeder
        // per watched module.
        gst_rtsp_media_factory_set_shared(factory, TRUE);
        if (secured)
            gst_rtsp_media_factory_add_role(factory, kViewerRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                            G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                            G_TYPE_BOOLEAN, TRUE, nullptr);
        d.Mounts.push_back(std::make_unique<TImpl::TMount>(TImpl::TMount{&d, module}));
        g_signal_connect(factory, "media-configure", G_CALLBACK(TImpl::OnMediaConfigure),
                         d.Mounts.back().get());
        gst_rtsp_mount_points_add_factory(mounts, ("/" + module).c_str(), factory);  // takes the factory
    }
    g_object_unref(mounts);

    // Binds the listening socket; on failure the server and mounts are undone and an address in
    // use is reported in plain words.
    d.ServerSource = gst_rtsp_server_create_source(d.Server, nullptr, &gerror);
    if (!d.ServerSource) {
        std::string message = gerror ? gerror->message : "unknown";
        const bool inUse = gerror && g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE);
        g_clear_error(&gerror);
        g_object_unref(d.Server);
        d.Server = nullptr;
        d.Mounts.clear();
        return fail("rtsp: cannot listen on " + d.Settings.Address + ":" + std::to_string(d.Settings.Port) +
                    ": " + (inUse ? std::string("address in use") : message));
    }
    // With port 0, the port the system chose.
    d.BoundPort = gst_rtsp_server_get_bound_port(d.Server);

    // A private context, so the server's sources and the cleanup tick run only on LoopThread.
    d.Context = g_main_context_new();
    d.Loop = g_main_loop_new(d.Context, FALSE);
    g_source_attach(d.ServerSource, d.Context);
    d.CleanupSource = g_timeout_source_new_seconds(2);
    g_source_set_callback(d.CleanupSource, TImpl::OnCleanup, &d, nullptr);
    g_source_attach(d.CleanupSource, d.Context);
    d.LoopThread = std::thread([&d] {
        g_main_context_push_thread_default(d.Context);
        g_main_loop_run(d.Loop);
        g_main_context_pop_thread_default(d.Context);
    });
    return true;
}

void TRtspServer::Stop() {
    TImpl &d = *fImpl;
    // LoopThread is joinable only between a successful Start and Stop, so a second call does
    // nothing.
    if (!d.LoopThread.joinable())
        return;
    {
        // Feeders first: nothing is pushed into pipelines being taken down.
        std::lock_guard<std::mutex> lock(d.FeederMutex);
        for (auto &[media, feeder] : d.Feeders)
            feeder->Stop = true;
    }
    // OnShutdown must run on the loop's thread, so it is queued there as an idle source; the join
    // then waits for the loop it quits.
    GSource *shutdown = g_idle_source_new();
    g_source_set_callback(shutdown, TImpl::OnShutdown, &d, nullptr);
    g_source_attach(shutdown, d.Context);
    g_source_unref(shutdown);
    d.LoopThread.join();

    // Taken out under the lock and destroyed outside it: each destructor joins its thread and
    // releases its appsrc.
    std::map<GstRTSPMedia *, std::unique_ptr<TFeeder>> feeders;
    std::vector<std::unique_ptr<TFeeder>> retired;
    {
        std::lock_guard<std::mutex> lock(d.FeederMutex);
        feeders.swap(d.Feeders);
        retired.swap(d.Retired);
    }
    feeders.clear();
    retired.clear();

    // The cleanup source, server, loop and context are released only once no thread runs in them.
    g_source_destroy(d.CleanupSource);
    g_source_unref(d.CleanupSource);
    d.CleanupSource = nullptr;
    g_object_unref(d.Server);
    d.Server = nullptr;
    g_main_loop_unref(d.Loop);
    d.Loop = nullptr;
    g_main_context_unref(d.Context);
    d.Context = nullptr;
    d.BoundPort = 0;
}

int TRtspServer::BoundPort() const {
    return fImpl->BoundPort.load();
}

int TRtspServer::Viewers() const {
    return fImpl->Viewers.load();
}

uint64_t TRtspServer::PicturesEncoded(const std::string &module) const {
    const auto it = fImpl->Encoded.find(module);
    return it == fImpl->Encoded.end() ? 0 : it->second.load();
}

// One per media being fed; retired feeders still stopping are not counted.
int TRtspServer::EncodersRunning() const {
    std::lock_guard<std::mutex> lock(fImpl->FeederMutex);
    return static_cast<int>(fImpl->Feeders.size());
}
