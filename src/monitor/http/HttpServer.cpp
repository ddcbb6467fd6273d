#include "monitor/http/HttpServer.h"

#include "monitor/http/Metrics.h"
#include "monitor/mqtt/MonitorJson.h"
#include "pipeline/MLX90640.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <regex>
#include <system_error>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kModulePattern[] = R"(/modules/([A-Za-z0-9_-]{1,64})/)";
constexpr char kBoundary[] = "korvaleframe";
// The longest request body read (and thrown away: nothing here takes one).
constexpr size_t kMaxBody = 64 * 1024;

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
    unsigned diff = unsigned(a.size() ^ b.size());
    for (size_t i = 0; i < a.size(); ++i)
        diff |= unsigned(uint8_t(a[i]) ^ uint8_t(b.empty() ? 0 : b[i % b.size()]));
    return diff == 0;
}

// Whether the request's header announces a body.
bool CarriesBody(const httplib::Request &req) {
    return req.has_header("Transfer-Encoding") ||
           (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
}

// The paths served (for 405 against 404 on other methods).
bool KnownPath(const std::string &path) {
    static const std::regex known(std::string("/|/metrics|/modules\\.json|/favicon\\.ico|") + kModulePattern +
                                  R"((snapshot\.jpg|frame\.json|stream\.mjpg|live\.kvc))");
    return std::regex_match(path, known);
}

bool SameTextIgnoringCase(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

QJsonValue Rounded(double v, bool valid) {
    if (!valid || !std::isfinite(v))
        return QJsonValue(QJsonValue::Null);
    return std::round(v * 100.0) / 100.0;
}

// Workers for the server's connections, added as they are needed (up to a limit) and
// let go after a while idle: a long stream or a client slow with its header holds a
// worker, and a short request still finds one.
class TElasticQueue : public httplib::TaskQueue {
public:
    TElasticQueue(int maxWorkers, std::function<void()> onTask)
        : fMaxWorkers(maxWorkers), fOnTask(std::move(onTask)) {}
    ~TElasticQueue() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        std::vector<std::thread> ended;
        {
            std::lock_guard lock(fMutex);
            ended = TakeEnded();
            fTasks.push_back(std::move(fn));
            if (int(fTasks.size()) > fIdle && fWorkers < fMaxWorkers) {
                try {
                    fThreads.emplace_back([this] { Work(); });
                    ++fWorkers;
                } catch (const std::system_error &) {
                    // no thread to be had now: the workers there take the task
                }
            } else {
                fWake.notify_one();
            }
        }
        JoinAll(ended);
        if (fOnTask)
            fOnTask();
    }

    // Runs what is queued, then waits for every worker to end, thread and all: a
    // worker that drew a picture leaves Qt's record of its thread, cleared as the
    // thread exits, and that must not happen after the process began to end.
    void shutdown() override {
        std::vector<std::thread> threads;
        {
            std::unique_lock lock(fMutex);
            fStopping = true;
            fWake.notify_all();
            fDone.wait(lock, [this] { return fWorkers == 0; });
            threads = std::move(fThreads);
            fThreads.clear();
            fEnded.clear();
        }
        JoinAll(threads);
    }

private:
    void Work() {
        std::unique_lock lock(fMutex);
        for (;;) {
            while (fTasks.empty() && !fStopping) {
                ++fIdle;
                const bool woken =
                    fWake.wait_for(lock, std::chrono::seconds(30)) == std::cv_status::no_timeout;
                --fIdle;
                if (!woken && fTasks.empty())
                    break;
            }
            if (fTasks.empty()) {
                --fWorkers;
                fEnded.push_back(std::this_thread::get_id());
                fDone.notify_all();
                return;
            }
            std::function<void()> task = std::move(fTasks.front());
            fTasks.pop_front();
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
        }
    }

    // The threads of workers that let go, taken out to be joined (under the lock).
    std::vector<std::thread> TakeEnded() {
        std::vector<std::thread> ended;
        for (const std::thread::id id : fEnded) {
            for (auto it = fThreads.begin(); it != fThreads.end(); ++it) {
                if (it->get_id() == id) {
                    ended.push_back(std::move(*it));
                    fThreads.erase(it);
                    break;
                }
            }
        }
        fEnded.clear();
        return ended;
    }
    static void JoinAll(std::vector<std::thread> &threads) {
        for (std::thread &t : threads)
            if (t.joinable())
                t.join();
    }

    const int fMaxWorkers;
    const std::function<void()> fOnTask;
    std::vector<std::thread> fThreads;
    std::vector<std::thread::id> fEnded;
    std::mutex fMutex;
    std::condition_variable fWake;
    std::condition_variable fDone;
    std::deque<std::function<void()>> fTasks;
    int fWorkers = 0;
    int fIdle = 0;
    bool fStopping = false;
};

// One connection's bytes, read ahead into a buffer that lives as long as the
// connection: a client that sends its next request before the answer to the last
// (pipelining) finds it still there. The library's own connection handling reads
// each request through a stream of its own and drops what that read ahead, so a
// pipelined request went unanswered until the keep-alive time ran out.
class TConnectionStream : public httplib::Stream {
public:
    TConnectionStream(socket_t sock, int readTimeoutMs, int writeTimeoutMs)
        : fSock(sock), fReadTimeoutMs(readTimeoutMs), fWriteTimeoutMs(writeTimeoutMs) {}

    bool HasReadAhead() const { return fBegin < fEnd; }
    // Whether bytes are there to read: read ahead, or arriving within the time.
    bool WaitReadable(int timeoutMs) const { return HasReadAhead() || Poll(POLLIN, timeoutMs); }

    // Reads and drops `n` bytes (a body nobody reads); false when there are more than
    // `most` or they do not come.
    bool Skip(uint64_t n, uint64_t most) {
        if (n > most)
            return false;
        char sink[1024];
        while (n > 0) {
            const ssize_t got = read(sink, size_t(std::min<uint64_t>(n, sizeof sink)));
            if (got <= 0)
                return false;
            n -= uint64_t(got);
        }
        return true;
    }

    // Reads and drops a chunked body (its chunk sizes, data and trailer lines), as
    // long as it is at most `most` bytes in all; false otherwise or when it does not
    // come. (The library's own chunked reader is not reachable from here.)
    bool SkipChunked(uint64_t most) {
        uint64_t left = most;
        for (;;) {
            std::string line;
            if (!ReadLine(line, left))
                return false;
            char *end = nullptr;
            const unsigned long long size = std::strtoull(line.c_str(), &end, 16);
            if (end == line.c_str())
                return false;
            if (size == 0)
                break;
            if (size + 2 > left || !Skip(size + 2, left))
                return false;
            left -= size + 2;
        }
        for (std::string trailer;;) {  // trailer lines up to the empty one
            if (!ReadLine(trailer, left))
                return false;
            if (trailer.empty())
                return true;
        }
    }

    bool is_readable() const override { return WaitReadable(fReadTimeoutMs); }
    bool is_writable() const override {
        if (!Poll(POLLOUT, fWriteTimeoutMs))
            return false;
        char byte;
        return ::recv(fSock, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0;  // 0: the client has gone
    }
    // One line without its CR LF, counting its bytes against `left`.
    bool ReadLine(std::string &line, uint64_t &left) {
        line.clear();
        for (char c; left > 0; --left) {
            if (read(&c, 1) != 1)
                return false;
            if (c == '\n') {
                --left;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
            line += c;
        }
        return false;
    }

    // Bytes the library has read so far.
    uint64_t Consumed() const { return fConsumed; }

    ssize_t read(char *ptr, size_t size) override {
        if (!HasReadAhead()) {
            if (!WaitReadable(fReadTimeoutMs))
                return -1;
            ssize_t n;
            do
                n = ::recv(fSock, fBuffer, sizeof fBuffer, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            fBegin = 0;
            fEnd = size_t(n);
        }
        const size_t n = std::min(size, fEnd - fBegin);
        std::memcpy(ptr, fBuffer + fBegin, n);
        fBegin += n;
        fConsumed += n;
        return ssize_t(n);
    }
    ssize_t write(const char *ptr, size_t size) override {
        if (!Poll(POLLOUT, fWriteTimeoutMs))
            return -1;
        ssize_t n;
        do
            n = ::send(fSock, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override { Address(true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { Address(false, ip, port); }
    socket_t socket() const override { return fSock; }

private:
    bool Poll(short events, int timeoutMs) const {
        pollfd p{fSock, events, 0};
        int n;
        do
            n = ::poll(&p, 1, timeoutMs);
        while (n < 0 && errno == EINTR);
        return n > 0 && (p.revents & events) && !(p.revents & (POLLERR | POLLNVAL));
    }
    void Address(bool peer, std::string &ip, int &port) const {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        const int rc = peer ? ::getpeername(fSock, reinterpret_cast<sockaddr *>(&a), &len)
                            : ::getsockname(fSock, reinterpret_cast<sockaddr *>(&a), &len);
        char text[INET6_ADDRSTRLEN] = "";
        port = 0;
        if (rc == 0 && a.ss_family == AF_INET) {
            const auto *v4 = reinterpret_cast<const sockaddr_in *>(&a);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (rc == 0 && a.ss_family == AF_INET6) {
            const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&a);
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    socket_t fSock;
    int fReadTimeoutMs;
    int fWriteTimeoutMs;
    char fBuffer[8192];
    size_t fBegin = 0;
    size_t fEnd = 0;
    uint64_t fConsumed = 0;
};

// The library's server with its per-connection request handling reachable: it reads
// one request from a stream, routes it and writes the answer.
class TAnsweringServer : public httplib::Server {
public:
    bool AnswerOne(httplib::Stream &connection, bool &closed) {
        // The library writes a content provider's answer (a stream) only while it has
        // a listening socket: a server not started stands in a placeholder meanwhile,
        // which nothing uses as a file.
        if (is_running())
            return process_request(connection, false, closed, nullptr);
        svr_sock_ = kNotAFile;
        const bool answered = process_request(connection, false, closed, nullptr);
        svr_sock_ = INVALID_SOCKET;
        return answered;
    }

private:
    static constexpr socket_t kNotAFile = std::numeric_limits<socket_t>::max();
    static constexpr uint64_t kMaxSkippedBody = 64 * 1024;

    // Every connection the server accepts: its requests in turn through one stream
    // that keeps what it read ahead, as long as the client keeps the connection (at
    // most the library's keep-alive count of requests, each next one within its
    // keep-alive time).
    bool process_and_close_socket(socket_t sock) override {
        TConnectionStream connection(sock, int(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
                                     int(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
        bool answered = false;
        for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
            if (!connection.WaitReadable(int(keep_alive_timeout_sec_ * 1000)))
                break;
            // A body the library did not read (it reads one only where a handler takes
            // it) must not be taken for the next request: the rest of it is skipped
            // here, or, when longer than any request of this service, the connection
            // ends after the answer.
            uint64_t length = 0, headEnd = 0;
            bool chunked = false;
            bool closed = false;
            answered = process_request(connection, left == 1, closed, [&](httplib::Request &req) {
                headEnd = connection.Consumed();
                chunked = req.has_header("Transfer-Encoding");
                if (req.has_header("Content-Length"))
                    length = std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
            });
            const uint64_t bodyRead = connection.Consumed() - headEnd;
            if (!answered || closed ||
                (chunked && bodyRead == 0 && !connection.SkipChunked(kMaxSkippedBody)) ||
                (!chunked && length > bodyRead && !connection.Skip(length - bodyRead, kMaxSkippedBody)))
                break;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return answered;
    }
};

}  // namespace

// Watches the server's connections (the process's sockets on the server's port): one
// whose request header has not come within the deadline (from its accept, or from the
// previous answer on it) is shut down, and so are those of an address beyond its limit
// - at once while they wait for a request, and only once their answer is written while
// one is being answered (a stream ends after its current picture), so a client never
// gets an answer cut short. Shutting down (not closing) lets the worker reading it see
// the end and close it. While the server has no connection the watch sleeps until one
// is accepted.
class THttpGuard {
public:
    using TClock = std::chrono::steady_clock;

    THttpGuard(std::chrono::milliseconds deadline, int perAddress)
        : fDeadline(deadline), fPerAddress(perAddress) {}
    ~THttpGuard() { Stop(); }

    void Start(int port) {
        fPort = port;
        fThread = std::thread([this] { Run(); });
    }
    void Stop() {
        {
            std::lock_guard lock(fMutex);
            fStopping = true;
            fWake.notify_all();
        }
        if (fThread.joinable())
            fThread.join();
    }
    // A connection was accepted: look at once (the accepting thread does not wait).
    void Poke() {
        fPoked.store(true);
        fWake.notify_all();
    }
    // Its header has come: no deadline while it is answered.
    void RequestStarted(const std::string &ip, int port) {
        std::lock_guard lock(fMutex);
        TConn &c = fConns[Key(ip, port)];
        c.Busy = true;
    }
    // Answered: the next header is due within the deadline; a connection beyond its
    // address's limit is shut down now that its answer is written.
    void RequestEnded(const std::string &ip, int port) {
        std::lock_guard lock(fMutex);
        TConn &c = fConns[Key(ip, port)];
        c.Busy = false;
        c.Since = TClock::now();
        if (c.CloseAfterAnswer && !c.Shut && c.Fd >= 0)
            ShutDown(c);
    }
    // Whether the connection is to end once its answer is written (a stream ends at
    // its next picture).
    bool Closing(const std::string &ip, int port) {
        std::lock_guard lock(fMutex);
        const auto found = fConns.find(Key(ip, port));
        return found != fConns.end() && found->second.CloseAfterAnswer;
    }

private:
    struct TConn {
        std::string Ip;
        int Port = 0;
        int Fd = -1;
        bool Busy = false;
        bool Shut = false;
        bool CloseAfterAnswer = false;  // beyond its address's limit while answered
        TClock::time_point First = TClock::now();
        TClock::time_point Since = First;
    };

    static std::string Key(const std::string &ip, int port) { return ip + " " + std::to_string(port); }

    void Run() {
        while (!fStopping.load()) {
            {
                // Deadlines to watch only while there are connections; an accept pokes
                // (the accepting thread never waits for this lock: a poke that comes
                // just before the wait is seen a second later at the latest).
                std::unique_lock lock(fMutex);
                fWake.wait_for(lock, std::chrono::milliseconds(fConns.empty() ? 1000 : 100),
                               [this] { return fStopping.load() || fPoked.load(); });
            }
            fPoked.store(false);
            if (fStopping.load())
                break;
            Scan();
            // Many accepts in a row: one look for them every 20 ms.
            std::unique_lock lock(fMutex);
            fWake.wait_for(lock, std::chrono::milliseconds(20), [this] { return fStopping.load(); });
        }
    }

    // The peer of a connected socket on the server's port, empty for any other file.
    bool Peer(int fd, std::string &ip, int &port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return false;
        int local = -1;
        if (addr.ss_family == AF_INET)
            local = ntohs(reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
        else if (addr.ss_family == AF_INET6)
            local = ntohs(reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port);
        if (local != fPort)
            return false;
        len = sizeof addr;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return false;  // the listening socket
        char host[NI_MAXHOST];
        char serv[NI_MAXSERV];
        if (getnameinfo(reinterpret_cast<sockaddr *>(&addr), len, host, sizeof host, serv, sizeof serv,
                        NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            return false;
        ip = host;
        port = std::atoi(serv);
        return true;
    }

    void Scan() {
        struct TSocket {
            int Fd;
            std::string Ip;
            int Port;
        };
        const auto start = TClock::now();
        std::vector<TSocket> sockets;
        DIR *dir = opendir("/proc/self/fd");
        if (!dir)
            return;
        while (const dirent *entry = readdir(dir)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            const int fd = std::atoi(entry->d_name);
            if (fd == dirfd(dir))
                continue;
            std::string ip;
            int port = 0;
            if (Peer(fd, ip, port))
                sockets.push_back({fd, ip, port});
        }
        closedir(dir);

        std::lock_guard lock(fMutex);
        std::map<std::string, TConn> seen;
        for (const TSocket &s : sockets) {
            const std::string key = Key(s.Ip, s.Port);
            auto known = fConns.find(key);
            TConn c = known != fConns.end() ? known->second : TConn{};
            c.Ip = s.Ip;
            c.Port = s.Port;
            c.Fd = s.Fd;
            seen[key] = c;
        }
        // Requests begun on connections accepted while the files were listed stay.
        for (auto &[key, c] : fConns)
            if (c.Fd < 0 && c.First >= start && !seen.count(key))
                seen[key] = c;
        fConns = std::move(seen);

        const auto now = TClock::now();
        std::map<std::string, std::vector<TConn *>> byAddress;
        for (auto &[key, c] : fConns) {
            if (c.Fd < 0)
                continue;
            byAddress[c.Ip].push_back(&c);
            if (!c.Busy && !c.Shut && now - c.Since > fDeadline)
                ShutDown(c);
        }
        for (auto &[ip, list] : byAddress) {
            if (int(list.size()) <= fPerAddress)
                continue;
            // The oldest keep their place.
            std::sort(list.begin(), list.end(),
                      [](const TConn *a, const TConn *b) { return a->First < b->First; });
            for (size_t i = size_t(fPerAddress); i < list.size(); ++i) {
                TConn &c = *list[i];
                if (c.Shut)
                    continue;
                if (c.Busy)
                    c.CloseAfterAnswer = true;  // shut down once its answer is written
                else
                    ShutDown(c);
            }
        }
    }

    // The file may have been closed and taken by another connection since it was
    // listed: only the same peer is shut down.
    void ShutDown(TConn &c) const {
        c.Shut = true;
        std::string ip;
        int port = 0;
        if (Peer(c.Fd, ip, port) && ip == c.Ip && port == c.Port)
            ::shutdown(c.Fd, SHUT_RDWR);
    }

    const std::chrono::milliseconds fDeadline;
    const int fPerAddress;
    int fPort = 0;
    std::mutex fMutex;
    std::condition_variable fWake;
    std::atomic<bool> fStopping{false};
    std::atomic<bool> fPoked{false};
    std::map<std::string, TConn> fConns;
    std::thread fThread;
};

std::string ModulesJson(const std::vector<TModuleView> &modules) {
    QJsonArray list;
    for (const TModuleView &m : modules) {
        QJsonObject o;
        o["name"] = QString::fromStdString(m.Name);
        o["up"] = m.Up;
        o["fps"] = std::round(m.FramesPerSecond * 10.0) / 10.0;
        o["frames"] = double(m.Frames);
        const bool valid = m.Up && m.Reading && m.Reading->Frame.Valid;
        o["max"] = Rounded(valid ? m.Reading->Frame.Max : 0, valid);
        o["min"] = Rounded(valid ? m.Reading->Frame.Min : 0, valid);
        o["avg"] = Rounded(valid ? m.Reading->Frame.Avg : 0, valid);
        // The colour range in force and the differences watched, while readings come.
        if (m.Up && m.Reading)
            AddRangeAndDifferences(o, *m.Reading);
        QJsonArray alarms;
        for (const TAlarmView &a : m.Alarms)
            alarms.append(QJsonObject{{"name", QString::fromStdString(a.Name)}, {"active", a.Active}});
        o["alarms"] = alarms;
        list.append(o);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString();
}

THttpServer::THttpServer(const THttpConfig &config, TMonitorBoard &board, std::string version)
    : fConfig(config), fBoard(board), fVersion(std::move(version)),
      fServer(std::make_unique<TAnsweringServer>()),
      fGuard(std::make_shared<THttpGuard>(HeaderDeadline, MaxConnectionsPerAddress)) {
    Routes();
}

THttpServer::~THttpServer() {
    Stop();
}

bool THttpServer::Authorised(const std::string &header, const std::string &query) const {
    if (fConfig.Token.empty())
        return true;
    // "Bearer <token>": the scheme in any case, then one or more spaces.
    const size_t space = header.find(' ');
    if (space != std::string::npos && SameTextIgnoringCase(header.substr(0, space), "Bearer")) {
        const size_t token = header.find_first_not_of(' ', space);
        if (token != std::string::npos && SameSecret(header.substr(token), fConfig.Token))
            return true;
    }
    return !query.empty() && SameSecret(query, fConfig.Token);
}

bool THttpServer::Refused(const httplib::Request &req, httplib::Response &res) const {
    const std::string query = req.has_param("token") ? req.get_param_value("token") : std::string();
    // The icon is no secret, and a browser asks for it without the page's token.
    const bool icon = req.path == "/favicon.ico" && (req.method == "GET" || req.method == "HEAD");
    if (icon || Authorised(req.get_header_value("Authorization"), query)) {
        if (req.method == "GET" || req.method == "HEAD")
            return false;
        // Everything here is read only.
        if (!KnownPath(req.path)) {
            NotFound(res, "no such page");
        } else {
            res.status = 405;
            res.set_header("Allow", "GET, HEAD");
            res.set_content(req.method + " is not allowed here: only GET and HEAD\n",
                            "text/plain; charset=utf-8");
        }
        return true;
    }
    res.status = 401;
    res.set_header("WWW-Authenticate", "Bearer");
    res.set_content("a token is needed: Authorization: Bearer <token> or ?token=<token>\n",
                    "text/plain; charset=utf-8");
    return true;
}

void THttpServer::Routes() {
    httplib::Server &svr = *fServer;
    svr.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        fGuard->RequestStarted(req.remote_addr, req.remote_port);
        // A request with a body is refused only once the library has read the body (by
        // the handlers below): answered here, its body would stay on the connection and
        // be read as the connection's next request.
        if (CarriesBody(req))
            return httplib::Server::HandlerResponse::Unhandled;
        return Refused(req, res) ? httplib::Server::HandlerResponse::Handled
                                 : httplib::Server::HandlerResponse::Unhandled;
    });
    svr.set_logger([this](const httplib::Request &req, const httplib::Response &) {
        fGuard->RequestEnded(req.remote_addr, req.remote_port);
    });
    // Requests with a body come to the handlers with it read: each refuses them as the
    // pre-routing does the others, and every other method is refused on every path.
    svr.set_payload_max_length(kMaxBody);
    const auto get = [this, &svr](const std::string &pattern, httplib::Server::Handler handler) {
        svr.Get(pattern, [this, handler](const httplib::Request &req, httplib::Response &res) {
            if (!Refused(req, res))
                handler(req, res);
        });
    };
    const auto refuse = [this](const httplib::Request &req, httplib::Response &res) { Refused(req, res); };
    const std::string any = R"([\s\S]*)";
    svr.Post(any, refuse);
    svr.Put(any, refuse);
    svr.Patch(any, refuse);
    svr.Delete(any, refuse);
    svr.Options(any, refuse);
    get("/", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content(IndexPage(fVersion), "text/html; charset=utf-8");
    });
    get("/favicon.ico", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Cache-Control", "max-age=86400");
        res.set_content(reinterpret_cast<const char *>(kIcon), sizeof kIcon, "image/png");
    });
    get("/metrics", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content(PrometheusText(fBoard.All()), "text/plain; version=0.0.4; charset=utf-8");
    });
    get("/modules.json", [this](const httplib::Request &, httplib::Response &res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(ModulesJson(fBoard.All()), "application/json");
    });
    get(std::string(kModulePattern) + R"(snapshot\.jpg)",
        [this](const httplib::Request &req, httplib::Response &res) {
            const std::string name = req.matches[1];
            if (!fBoard.Has(name))
                return NotFound(res, "no module " + name);
            const auto [jpeg, frame] = fBoard.Jpeg(name);
            if (!jpeg || jpeg->empty()) {
                res.status = 503;
                res.set_content("no picture from " + name + " yet\n", "text/plain; charset=utf-8");
                return;
            }
            res.set_header("Cache-Control", "no-store");
            res.set_content(*jpeg, "image/jpeg");
        });
    get(std::string(kModulePattern) + R"(frame\.json)",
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
    // The module's raw capture as it arrives (a capture file that never ends): the
    // calibration and parameters first, then every chunk; a slow reader loses chunks.
    get(std::string(kModulePattern) + R"(live\.kvc)", [this](const httplib::Request &req,
                                                             httplib::Response &res) {
        const std::string name = req.matches[1];
        TLiveCapture *live = fBoard.Live(name);
        if (!live)
            return NotFound(res, "no module " + name);
        if (fStreams.fetch_add(1) >= MaxStreams) {
            fStreams.fetch_sub(1);
            res.status = 503;
            res.set_content("too many streams\n", "text/plain; charset=utf-8");
            return;
        }
        auto client = live->Subscribe();
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "application/vnd.korvale.capture",
            [this, client, ip = req.remote_addr, port = req.remote_port](size_t, httplib::DataSink &sink) {
                if (fStopping.load() || !sink.is_writable())
                    return false;
                if (fGuard->Closing(ip, port)) {
                    sink.done();  // beyond the address's limit: ends between chunks
                    return true;
                }
                std::vector<uint8_t> bytes;
                const bool going = client->Take(bytes, std::chrono::milliseconds(1000));
                if (!bytes.empty() && !sink.write(reinterpret_cast<const char *>(bytes.data()), bytes.size()))
                    return false;
                if (!going)
                    sink.done();
                return going;
            },
            [this, live, client](bool) {
                live->Unsubscribe(client);
                fStreams.fetch_sub(1);
            });
    });
    get(std::string(kModulePattern) + R"(stream\.mjpg)", [this](const httplib::Request &req,
                                                                httplib::Response &res) {
        const std::string name = req.matches[1];
        if (!fBoard.Has(name))
            return NotFound(res, "no module " + name);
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
        auto state = std::make_shared<TStreamState>();
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            std::string("multipart/x-mixed-replace; boundary=") + kBoundary,
            [this, name, state, ip = req.remote_addr, port = req.remote_port](size_t,
                                                                              httplib::DataSink &sink) {
                if (fStopping.load() || !sink.is_writable())
                    return false;
                if (fGuard->Closing(ip, port)) {
                    sink.done();  // beyond the address's limit: ends after a whole picture
                    return true;
                }
                // At most MaxPicturesPerSecond: wait out the rest of the interval first.
                const auto interval = std::chrono::milliseconds(1000 / MaxPicturesPerSecond);
                const auto next = state->LastSent + interval;
                if (std::chrono::steady_clock::now() < next)
                    std::this_thread::sleep_until(next);
                if (!fBoard.WaitForFrame(name, state->LastFrame, std::chrono::milliseconds(1000)))
                    return !fStopping.load() && sink.is_writable();  // nothing new (module away): ask again
                const auto [jpeg, frame] = fBoard.Jpeg(name);
                if (!jpeg || jpeg->empty())
                    return true;
                state->LastFrame = frame;
                state->LastSent = std::chrono::steady_clock::now();
                const std::string head =
                    std::string("--") + kBoundary +
                    "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg->size()) +
                    "\r\n\r\n";
                return sink.write(head.data(), head.size()) && sink.write(jpeg->data(), jpeg->size()) &&
                       sink.write("\r\n", 2);
            },
            [this](bool) { fStreams.fetch_sub(1); });
    });
    get(any, [](const httplib::Request &, httplib::Response &res) { NotFound(res, "no such page"); });
}

bool THttpServer::Start(std::string *error) {
    // Each connection holds a worker while it is open (a stream for as long as it runs):
    // workers are added as needed, and each accept has the guard look at once.
    fServer->new_task_queue = [guard = fGuard] {
        return new TElasticQueue(MaxWorkers, [guard] { guard->Poke(); });
    };
    // Without the library's SO_REUSEPORT: a second copy of the service must not share
    // the port (and take half of the requests), it must fail to start.
    auto listening = std::make_shared<int>(-1);
    fServer->set_socket_options([listening](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *listening = sock;
    });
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
    // The library listens with a queue of 5: a burst of connections (a page's pictures,
    // or someone's flood) would have the others' wait a second for a SYN again.
    if (*listening >= 0)
        ::listen(*listening, SOMAXCONN);
    fPort = fConfig.Port;
    fGuard->Start(fPort);
    fThread = std::thread([this] { fServer->listen_after_bind(); });
    return true;
}

void THttpServer::AnswerConnection(httplib::Stream &connection, int maxRequests) {
    auto &server = static_cast<TAnsweringServer &>(*fServer);
    bool closed = false;
    for (int i = 0; i < maxRequests && !closed; ++i)
        if (!server.AnswerOne(connection, closed))
            break;
}

void THttpServer::Stop() {
    fStopping.store(true);
    fBoard.Close();
    if (fThread.joinable()) {
        fServer->stop();
        fThread.join();
    }
    fGuard->Stop();
}
