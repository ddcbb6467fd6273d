/*
 * Runs a read-only HTTP monitor on httplib over the shared monitor board. A pre-routing handler
 * checks every request's token (the icon excepted), answers methods other than GET and HEAD with
 * 405 on served paths and 404 elsewhere, and passes the rest to routes. Those routes serve the
 * index page, Prometheus text, a module list, and per-module snapshot, frame JSON and MJPEG
 * stream. Start sets the thread pool, installs routes, binds, then listens on its own thread. Stop
 * raises fStopping, closes the board, stops the server and joins. fStreams counts open streams
 * against MaxStreams.
 */
#include "monitor/HttpServer.h"

#include "monitor/Metrics.h"
#include "monitor/MonitorJson.h"
#include "pipeline/MLX90640.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <regex>

#include <httplib.h>
#include <sys/socket.h>

namespace {

// Capture group 1 (1 to 64 letters, digits, '_' or '-') is the module name read as req.matches[1];
// the same text prefixes the module routes and KnownPath's regex.
constexpr char kModulePattern[] = R"(/modules/([A-Za-z0-9_-]{1,64})/)";
// Written into the stream's content type and before each picture, so the two must stay the same
// string.
constexpr char kBoundary[] = "korvaleframe";

// packaging/icons/32x32/korvale.png
constexpr unsigned char kIcon[] = {
#include "monitor/MonitorIcon.inc"  // generated: the program icon's bytes
};

void NotFound(httplib::Response &res, const std::string &what) {
    res.status = 404;
    res.set_content(what + "\n", "text/plain; charset=utf-8");
}

// Equal texts, in a time that does not depend on where they differ.
bool SameSecret(const std::string &a, const std::string &b) {
    // The length difference is folded into diff, so texts of different sizes never compare equal.
    // b is indexed modulo its size so reads stay in range. Example: "ab" against "abc" gives 2^3 =
    // 1, false, though the first two bytes match.
    unsigned diff = unsigned(a.size() ^ b.size());
    for (size_t i = 0; i < a.size(); ++i)
        diff |= unsigned(uint8_t(a[i]) ^ uint8_t(b.empty() ? 0 : b[i % b.size()]));
    return diff == 0;
}

// The paths served (for 405 against 404 on other methods).
bool KnownPath(const std::string &path) {
    // Built once; regex_match needs the whole path to match, so "/modules/cam1/frame.json" is
    // known but "/modules/cam1/" is not.
    static const std::regex known(std::string("/|/metrics|/modules\\.json|/favicon\\.ico|") + kModulePattern +
                                  R"((snapshot\.jpg|frame\.json|stream\.mjpg))");
    return std::regex_match(path, known);
}

bool SameTextIgnoringCase(const std::string &a, const std::string &b) {
    // Lengths first, then byte by byte through std::tolower on unsigned char, which keeps negative
    // chars out of tolower.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

QJsonValue Rounded(double v, bool valid) {
    // Null for an invalid reading, NaN or infinity; otherwise two decimals, e.g. 23.456 gives
    // 2345.6, rounded to 2346, so 23.46.
    if (!valid || !std::isfinite(v))
        return QJsonValue(QJsonValue::Null);
    return std::round(v * 100.0) / 100.0;
}

}  // namespace

std::string ModulesJson(const std::vector<TModuleView> &modules) {
    QJsonArray list;
    for (const TModuleView &m : modules) {
        QJsonObject o;
        o["name"] = QString::fromStdString(m.Name);
        o["up"] = m.Up;
        // Frames per second to one decimal, e.g. 7.96 gives 79.6, rounded to 80, so 8.0.
        o["fps"] = std::round(m.FramesPerSecond * 10.0) / 10.0;
        o["frames"] = double(m.Frames);
        // Max, min and avg are numbers only when the module is up and has a reading whose frame is
        // valid; otherwise all three are null.
        const bool valid = m.Up && m.Reading && m.Reading->Frame.Valid;
        o["max"] = Rounded(valid ? m.Reading->Frame.Max : 0, valid);
        o["min"] = Rounded(valid ? m.Reading->Frame.Min : 0, valid);
        o["avg"] = Rounded(valid ? m.Reading->Frame.Avg : 0, valid);
        QJsonArray alarms;
        for (const TAlarmView &a : m.Alarms)
            alarms.append(QJsonObject{{"name", QString::fromStdString(a.Name)}, {"active", a.Active}});
        o["alarms"] = alarms;
        list.append(o);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString();
}

// Only stores its inputs; no route or socket exists until Start.
THttpServer::THttpServer(const THttpConfig &config, TMonitorBoard &board, std::string version)
    : fConfig(config), fBoard(board), fVersion(std::move(version)),
      fServer(std::make_unique<httplib::Server>()) {}

THttpServer::~THttpServer() {
    // Stop joins the listening thread before members such as fServer are destroyed.
    Stop();
}

bool THttpServer::Authorised(const std::string &header, const std::string &query) const {
    // No configured token lets every request through.
    if (fConfig.Token.empty())
        return true;
    // "Bearer <token>": the scheme in any case, then one or more spaces.
    const size_t space = header.find(' ');
    // The scheme is everything before the first space. Example: "bearer   abc" splits at 6,
    // "bearer" matches, the token starts at 9, and "abc" must equal the configured token whole.
    if (space != std::string::npos && SameTextIgnoringCase(header.substr(0, space), "Bearer")) {
        const size_t token = header.find_first_not_of(' ', space);
        if (token != std::string::npos && SameSecret(header.substr(token), fConfig.Token))
            return true;
    }
    // An empty or missing query parameter never authorises.
    return !query.empty() && SameSecret(query, fConfig.Token);
}

void THttpServer::Routes() {
    httplib::Server &svr = *fServer;
    svr.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        const std::string query = req.has_param("token") ? req.get_param_value("token") : std::string();
        // The icon is no secret, and a browser asks for it without the page's token.
        const bool icon = req.path == "/favicon.ico" && (req.method == "GET" || req.method == "HEAD");
        // The icon is let through only for GET and HEAD, so it always reaches its route.
        if (icon || Authorised(req.get_header_value("Authorization"), query)) {
            if (req.method == "GET" || req.method == "HEAD")
                return httplib::Server::HandlerResponse::Unhandled;
            // Everything here is read only.
            if (!KnownPath(req.path)) {
                NotFound(res, "no such page");
            } else {
                res.status = 405;
                res.set_header("Allow", "GET, HEAD");
                res.set_content(req.method + " is not allowed here: only GET and HEAD\n",
                                "text/plain; charset=utf-8");
            }
            return httplib::Server::HandlerResponse::Handled;
        }
        // An unauthorised request gets 401 with a Bearer challenge whatever its path or method, so
        // it cannot tell which paths exist.
        res.status = 401;
        res.set_header("WWW-Authenticate", "Bearer");
        res.set_content("a token is needed: Authorization: Bearer <token> or ?token=<token>\n",
                        "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    svr.Get("/", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content(IndexPage(fVersion), "text/html; charset=utf-8");
    });
    svr.Get("/favicon.ico", [this](const httplib::Request &, httplib::Response &res) {
        // The icon never changes while running, so browsers may keep it a day.
        res.set_header("Cache-Control", "max-age=86400");
        res.set_content(reinterpret_cast<const char *>(kIcon), sizeof kIcon, "image/png");
    });
    svr.Get("/metrics", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content(PrometheusText(fBoard.All()), "text/plain; version=0.0.4; charset=utf-8");
    });
    svr.Get("/modules.json", [this](const httplib::Request &, httplib::Response &res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(ModulesJson(fBoard.All()), "application/json");
    });
    svr.Get(std::string(kModulePattern) + R"(snapshot\.jpg)",
            [this](const httplib::Request &req, httplib::Response &res) {
                const std::string name = req.matches[1];
                if (!fBoard.Has(name))
                    return NotFound(res, "no module " + name);
                // The frame number is not needed here; a single picture has no frame order to
                // keep.
                const auto [jpeg, frame] = fBoard.Jpeg(name);
                // A known module without a picture gets 503, not 404.
                if (!jpeg || jpeg->empty()) {
                    res.status = 503;
                    res.set_content("no picture from " + name + " yet\n", "text/plain; charset=utf-8");
                    return;
                }
                res.set_header("Cache-Control", "no-store");
                res.set_content(*jpeg, "image/jpeg");
            });
    svr.Get(std::string(kModulePattern) + R"(frame\.json)",
            [this](const httplib::Request &req, httplib::Response &res) {
                const std::string name = req.matches[1];
                const auto view = fBoard.Get(name);
                if (!view)
                    return NotFound(res, "no module " + name);
                if (!view->Frame) {
                    res.status = 503;
                    res.set_content("no frame from " + name + " yet\n", "text/plain; charset=utf-8");
                    return;
                }
                res.set_header("Cache-Control", "no-store");
                res.set_content(FrameJson(*view->Frame).toStdString(), "application/json");
            });
    svr.Get(std::string(kModulePattern) + R"(stream\.mjpg)", [this](const httplib::Request &req,
                                                                    httplib::Response &res) {
        const std::string name = req.matches[1];
        if (!fBoard.Has(name))
            return NotFound(res, "no module " + name);
        // fetch_add returns the count before this stream. At MaxStreams or above the increment is
        // undone and the stream refused; an accepted stream's count is lowered by the releaser
        // passed after the provider.
        if (fStreams.fetch_add(1) >= MaxStreams) {
            fStreams.fetch_sub(1);
            res.status = 503;
            res.set_content("too many streams\n", "text/plain; charset=utf-8");
            return;
        }
        struct TStreamState {
            uint64_t LastFrame = 0;
            std::chrono::steady_clock::time_point LastSent{};
        };
        // Shared so the last frame number and send time survive between provider calls.
        auto state = std::make_shared<TStreamState>();
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            std::string("multipart/x-mixed-replace; boundary=") + kBoundary,
            [this, name, state](size_t, httplib::DataSink &sink) {
                // Returning false ends the stream.
                if (fStopping.load() || !sink.is_writable())
                    return false;
                // At most MaxPicturesPerSecond: wait out the rest of the interval first.
                const auto interval = std::chrono::milliseconds(1000 / MaxPicturesPerSecond);
                // On the first call LastSent is the clock's epoch, so no wait happens.
                const auto next = state->LastSent + interval;
                if (std::chrono::steady_clock::now() < next)
                    std::this_thread::sleep_until(next);
                // Waits up to a second for a frame newer than LastFrame; on timeout the stream
                // stays open while the server runs and the client can take data.
                if (!fBoard.WaitForFrame(name, state->LastFrame, std::chrono::milliseconds(1000)))
                    return !fStopping.load() && sink.is_writable();  // nothing new (module away): ask again
                const auto [jpeg, frame] = fBoard.Jpeg(name);
                if (!jpeg || jpeg->empty())
                    return true;
                // Recorded before writing, so a picture is never sent twice.
                state->LastFrame = frame;
                state->LastSent = std::chrono::steady_clock::now();
                // Each part is a boundary line, its headers, a blank line, the JPEG bytes and a
                // closing CRLF.
                const std::string head =
                    std::string("--") + kBoundary +
                    "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg->size()) +
                    "\r\n\r\n";
                // A failed write ends the stream; later writes are skipped.
                return sink.write(head.data(), head.size()) && sink.write(jpeg->data(), jpeg->size()) &&
                       sink.write("\r\n", 2);
            },
            [this](bool) { fStreams.fetch_sub(1); });
    });
}

bool THttpServer::Start(std::string *error) {
    // Each stream holds a thread while it runs: room for them and the other requests.
    fServer->new_task_queue = [] { return new httplib::ThreadPool(MaxStreams + 8); };
    Routes();
    // Without the library's SO_REUSEPORT: a second copy of the service must not share
    // the port (and take half of the requests), it must fail to start.
    fServer->set_socket_options([](socket_t sock) {
        int yes = 1;
        // Only SO_REUSEADDR, so a restart can bind again while old connections linger.
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Cleared so a bind failure that sets no errno gets the generic message.
    errno = 0;
    if (!fServer->bind_to_port(fConfig.Host.c_str(), fConfig.Port)) {
        const int why = errno;
        if (error)
            *error = "cannot listen on " + fConfig.Host + ":" + std::to_string(fConfig.Port) + ": " +
                     (why == EADDRINUSE ? std::string("address in use (is another copy running?)")
                      : why != 0        ? std::string(std::strerror(why))
                                        : std::string("the address cannot be bound"));
        return false;
    }
    // Set only once bound.
    fPort = fConfig.Port;
    // listen_after_bind blocks on this thread until fServer->stop().
    fThread = std::thread([this] { fServer->listen_after_bind(); });
    return true;
}

void THttpServer::Stop() {
    // Raised first so stream providers stop asking for pictures.
    fStopping.store(true);
    fBoard.Close();
    // Joins only a started thread, so Stop runs safely after a failed Start and a second time from
    // the destructor.
    if (fThread.joinable()) {
        fServer->stop();
        fThread.join();
    }
}
