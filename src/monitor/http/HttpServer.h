#pragma once
// The service's HTTP side through cpp-httplib, on its own threads:
//   /                               one page with a live tile per module
//   /metrics                        Prometheus text
//   /modules.json                   every module's readings and alarms (the page's data)
//   /modules/<m>/snapshot.jpg       the latest picture
//   /modules/<m>/stream.mjpg        multipart MJPEG at the module's rate, at most 8 pictures/s
//   /modules/<m>/frame.json         rows, cols and the 24 x 32 temperatures
//   /favicon.ico                    the program's icon
// Only GET and HEAD: other methods get 405 with "Allow: GET, HEAD".
// With a token, every request must carry it ("Authorization: Bearer <token>", the
// scheme in any case, or
// "?token=<token>"); a listen address that is not loopback needs one (the
// configuration refuses it otherwise).
// A few sockets must not stop it: a request's header must arrive within
// HeaderDeadline of the connection (or of the previous answer on it), not renewed per
// byte; one client address holds at most MaxConnectionsPerAddress connections (further
// ones are closed at once); workers are added as connections need them (up to
// MaxWorkers), so streams and slow clients cannot leave /metrics without one.

#include "monitor/config/MonitorConfig.h"
#include "monitor/reading/MonitorBoard.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
class Stream;
struct Request;
struct Response;
}  // namespace httplib
class THttpGuard;

class THttpServer {
public:
    static constexpr int MaxPicturesPerSecond = 8;
    static constexpr int MaxStreams = 32;
    static constexpr std::chrono::milliseconds HeaderDeadline{5000};
    static constexpr int MaxConnectionsPerAddress = 16;
    static constexpr int MaxWorkers = 1024;

    THttpServer(const THttpConfig &config, TMonitorBoard &board, std::string version);
    ~THttpServer();  // stops
    THttpServer(const THttpServer &) = delete;
    THttpServer &operator=(const THttpServer &) = delete;

    // Binds the address and starts serving; false with a reason when the address
    // cannot be bound.
    bool Start(std::string *error);
    void Stop();
    int Port() const { return fPort; }

    // Reads requests from `connection` and writes the answers to it, as a connection
    // of the running server is answered (the library's request parser, the token, the
    // routes and their handlers), up to `maxRequests` on the one connection or until
    // it ends: the server's requests without a socket, for the fuzz harness.
    void AnswerConnection(httplib::Stream &connection, int maxRequests);

private:
    void Routes();
    bool Authorised(const std::string &header, const std::string &query) const;
    // Answers a request the service refuses (no token; a method other than GET and
    // HEAD, with 405 on a served path and 404 elsewhere); false when it may be served.
    bool Refused(const httplib::Request &req, httplib::Response &res) const;

    THttpConfig fConfig;
    TMonitorBoard &fBoard;
    std::string fVersion;
    std::unique_ptr<httplib::Server> fServer;
    std::shared_ptr<THttpGuard> fGuard;
    std::thread fThread;
    int fPort = 0;
    std::atomic<int> fStreams{0};
    std::atomic<bool> fStopping{false};
};

// The page at "/".
std::string IndexPage(const std::string &version);
// The JSON at /modules.json.
std::string ModulesJson(const std::vector<TModuleView> &modules);
