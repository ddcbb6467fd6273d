// The HTTP side under sockets that hold on: clients slow with their header (silent, or
// one byte a second) from many addresses and MJPEG streams, while /metrics must keep
// answering; the header deadline; the per-address limit.
// Loopback only: the clients take source addresses in 127.0.0.0/8.

#include "monitor/MonitorTestSupport.h"
#include "monitor/http/HttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct TFloodFixture {
    TPictureApp App;  // the snapshots and streams are drawn with Qt Gui
    TMonitorBoard Board;
    THttpConfig Config;
    std::unique_ptr<THttpServer> Server;
    std::atomic<bool> Stop{false};
    std::thread Feeder;

    TFloodFixture() : Board({View("kiln")}) {
        Config.Enabled = true;
        Config.Host = "127.0.0.1";
        Config.Port = FreeLoopbackPort();
        Server = std::make_unique<THttpServer>(Config, Board, "9.9");
        std::string why;
        EXPECT_TRUE(Server->Start(&why)) << why;
        // New pictures at 16 Hz for the streams.
        auto frame = SceneFrame("hotspot");
        Feeder = std::thread([this, frame] {
            uint64_t n = frame->FrameNumber;
            while (!Stop.load()) {
                auto copy = std::make_shared<TMLX90640Published>(*frame);
                copy->FrameNumber = ++n;
                Board.Update("kiln", [&](TModuleView &v) {
                    v.Up = true;
                    v.Reading = ReadFrame(*copy, {});
                    v.Frame = copy;
                    v.Frames++;
                });
                std::this_thread::sleep_for(62ms);
            }
        });
    }
    ~TFloodFixture() {
        Stop.store(true);
        Feeder.join();
    }
    static TModuleView View(const std::string &name) {
        TModuleView v;
        v.Name = name;
        return v;
    }
};

// A connection to the server from the given loopback source address; -1 when refused.
int Connect(const std::string &source, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True once the server has ended the connection (end of data or reset); what it sent
// before is read away.
bool ClosedByServer(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            return true;
        if (n < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
}

// Sends the text and reads until the server closes or the time is up.
std::string Exchange(const std::string &source, int port, const std::string &request,
                     std::chrono::milliseconds limit) {
    const int fd = Connect(source, port);
    if (fd < 0)
        return {};
    std::string answer;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        const auto end = TClock::now() + limit;
        char buffer[4096];
        while (TClock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            const int left =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now()).count());
            if (poll(&p, 1, std::max(left, 1)) <= 0)
                continue;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, size_t(n));
        }
    }
    close(fd);
    return answer;
}

// Whether `answer` is a whole chunked MJPEG answer: its chunks up to the last, empty
// one, and in them whole pictures (each part as long as its Content-Length says).
// `pictures` counts them.
bool WholeStreamAnswer(const std::string &answer, int &pictures) {
    pictures = 0;
    const size_t head = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.1 200", 0) != 0 || head == std::string::npos ||
        answer.find("Transfer-Encoding: chunked") > head)
        return false;
    std::string body;
    for (size_t at = head + 4;;) {
        const size_t line = answer.find("\r\n", at);
        if (line == std::string::npos)
            return false;  // cut inside a chunk's size
        const size_t size = std::stoul(answer.substr(at, line - at), nullptr, 16);
        if (size == 0)
            break;  // the last chunk: the answer is complete
        if (answer.size() < line + 2 + size + 2)
            return false;  // cut inside a chunk
        body.append(answer, line + 2, size);
        at = line + 2 + size + 2;
    }
    for (size_t at = 0; (at = body.find("--korvaleframe\r\n", at)) != std::string::npos;) {
        const size_t length = body.find("Content-Length: ", at);
        const size_t data = body.find("\r\n\r\n", at);
        if (length == std::string::npos || data == std::string::npos)
            return false;
        const size_t bytes = std::stoul(body.substr(length + 16));
        if (body.size() < data + 4 + bytes + 2 || body.compare(data + 4 + bytes, 2, "\r\n") != 0)
            return false;  // a picture cut short
        ++pictures;
        at = data + 4 + bytes;
    }
    return true;
}

const std::string kMetrics = "GET /metrics HTTP/1.1\r\nHost: probe\r\nConnection: close\r\n\r\n";

// Room for the clients' and the server's ends of every socket here.
bool EnoughFiles(rlim_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur >= wanted)
        return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted)
        return false;
    limit.rlim_cur = wanted;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}  // namespace

TEST(HttpFlood, SlowClientsAndStreamsLeaveMetricsAnsweringAndSlowOnesAreClosed) {
    if (!EnoughFiles(4096))
        GTEST_SKIP() << "fewer than 4096 files may be open here";
    TFloodFixture f;
    const int port = f.Config.Port;

    // 20 streams from two addresses, read as they come.
    std::vector<int> streams;
    for (int i = 0; i < 20; ++i) {
        const int fd = Connect("127.2.0." + std::to_string(1 + i % 2), port);
        ASSERT_GE(fd, 0);
        const std::string get = "GET /modules/kiln/stream.mjpg HTTP/1.1\r\nHost: viewer\r\n\r\n";
        ASSERT_EQ(send(fd, get.data(), get.size(), MSG_NOSIGNAL), ssize_t(get.size()));
        streams.push_back(fd);
    }
    std::vector<std::string> received(streams.size());
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        char buffer[65536];
        while (reading.load()) {
            std::vector<pollfd> polls;
            for (int fd : streams)
                polls.push_back({fd, POLLIN, 0});
            if (poll(polls.data(), polls.size(), 50) <= 0)
                continue;
            for (size_t i = 0; i < polls.size(); ++i)
                if (polls[i].revents & POLLIN) {
                    const ssize_t n = recv(polls[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n > 0 && received[i].size() < 4096)
                        received[i].append(buffer, size_t(std::min<ssize_t>(n, 4096)));
                }
        }
    });

    // 500 slow clients, 16 from each of 32 addresses: half silent, half sending their
    // header one byte a second.
    struct TSlow {
        int Fd;
        bool Talks;
        TClock::time_point Since;
        TClock::time_point Closed{};
    };
    std::vector<TSlow> slow;
    for (int i = 0; i < 500; ++i) {
        const int fd = Connect("127.1.0." + std::to_string(1 + i / 16), port);
        ASSERT_GE(fd, 0) << "connection " << i;
        slow.push_back({fd, i % 2 == 1, TClock::now()});
    }
    const std::string header = "GET /metrics HTTP/1.1\r\nHost: slow\r\nX-Padding: " + std::string(64, 'a');
    std::atomic<bool> talking{true};
    std::thread talker([&] {
        for (size_t at = 0; talking.load(); ++at) {
            for (TSlow &s : slow)
                if (s.Talks)
                    send(s.Fd, &header[at % header.size()], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int i = 0; i < 10 && talking.load(); ++i)
                std::this_thread::sleep_for(100ms);
        }
    });

    // While they are all held: /metrics answers within a second, every time (three
    // under ThreadSanitizer, which slows every thread of the service several times over).
#if defined(__SANITIZE_THREAD__)
    constexpr auto kAnswerWithin = 3000ms;
#else
    constexpr auto kAnswerWithin = 1000ms;
#endif
    for (int probe = 0; probe < 10; ++probe) {
        const auto start = TClock::now();
        const std::string answer = Exchange("127.0.0.1", port, kMetrics, kAnswerWithin);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u)
            << "probe " << probe << " after " << took.count() << " ms";
        EXPECT_LT(took, kAnswerWithin) << "probe " << probe;
        std::this_thread::sleep_for(200ms);
    }

    // The service closes every slow client after the header deadline (and not long after).
    const auto last = slow.back().Since;
    size_t open = slow.size();
    while (open > 0 && TClock::now() < last + THttpServer::HeaderDeadline + 3s) {
        for (TSlow &s : slow)
            if (s.Closed == TClock::time_point{} && ClosedByServer(s.Fd)) {
                s.Closed = TClock::now();
                --open;
            }
        std::this_thread::sleep_for(50ms);
    }
    talking.store(false);
    talker.join();
    EXPECT_EQ(open, 0u) << "slow clients still open after the header deadline";
    for (const TSlow &s : slow) {
        if (s.Closed != TClock::time_point{}) {
            EXPECT_GE(s.Closed - s.Since, THttpServer::HeaderDeadline - 500ms) << "closed too early";
        }
        close(s.Fd);
    }

    // The streams ran all along.
    reading.store(false);
    reader.join();
    for (size_t i = 0; i < streams.size(); ++i) {
        EXPECT_EQ(received[i].rfind("HTTP/1.1 200", 0), 0u) << "stream " << i;
        EXPECT_NE(received[i].find("Content-Type: image/jpeg"), std::string::npos) << "stream " << i;
        close(streams[i]);
    }
}

TEST(HttpFlood, OneAddressHoldsAtMostSixteenConnections) {
    TFloodFixture f;
    const int port = f.Config.Port;
    std::vector<int> held;
    for (int i = 0; i < THttpServer::MaxConnectionsPerAddress + 4; ++i) {
        const int fd = Connect("127.3.0.1", port);
        ASSERT_GE(fd, 0);
        held.push_back(fd);
        std::this_thread::sleep_for(10ms);
    }
    // The connections past the limit are closed at once, the first ones stay.
    std::this_thread::sleep_for(1s);
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(ClosedByServer(held[i]), int(i) >= THttpServer::MaxConnectionsPerAddress)
            << "connection " << i;
    // Another address is served meanwhile.
    EXPECT_EQ(Exchange("127.3.0.2", port, kMetrics, 1000ms).rfind("HTTP/1.1 200", 0), 0u);
    for (int fd : held)
        close(fd);
}

// A connection beyond its address's limit that is being answered (here a picture
// stream) is closed only once its answer is whole: the stream ends after a whole
// picture with the chunked body's last chunk, then the connection closes. Those
// within the limit stay.
TEST(HttpFlood, AConnectionBeyondTheLimitIsClosedOnlyAfterItsAnswer) {
    TFloodFixture f;
    const int port = f.Config.Port;
    std::vector<int> held;
    for (int i = 0; i < THttpServer::MaxConnectionsPerAddress; ++i) {
        const int fd = Connect("127.4.0.1", port);
        ASSERT_GE(fd, 0);
        held.push_back(fd);
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(300ms);  // all seen by the server
    int answered = 0, withPictures = 0;
    for (int attempt = 0; attempt < 20 && withPictures < 3; ++attempt) {
        // An accepted connection has the server look at once, and then not for a
        // little while: a connection made right after it has its request read (and is
        // being answered) when the server looks again.
        const int trigger = Connect("127.4.0.1", port);
        std::this_thread::sleep_for(2ms);
        const int fd = Connect("127.4.0.1", port);
        ASSERT_GE(fd, 0);
        const std::string get = "GET /modules/kiln/stream.mjpg HTTP/1.1\r\nHost: viewer\r\n\r\n";
        ASSERT_EQ(send(fd, get.data(), get.size(), MSG_NOSIGNAL), ssize_t(get.size()));
        std::string answer;
        const auto end = TClock::now() + 5s;
        char buffer[65536];
        bool closed = false;
        while (!closed && TClock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            closed = n <= 0;
            if (n > 0)
                answer.append(buffer, size_t(n));
        }
        close(fd);
        if (trigger >= 0)
            close(trigger);
        EXPECT_TRUE(closed) << "the connection beyond the limit was left open";
        if (answer.empty())
            continue;  // closed before its request was read: nothing was cut
        ++answered;
        int pictures = 0;
        EXPECT_TRUE(WholeStreamAnswer(answer, pictures))
            << "attempt " << attempt << ": an answer cut short (" << answer.size() << " bytes)";
        // One told to close before its first picture ends with none, whole as well (a
        // slow machine makes that likelier); those with pictures show none is cut.
        if (pictures > 0)
            ++withPictures;
    }
    EXPECT_GT(answered, 0);
    EXPECT_GT(withPictures, 0);
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_FALSE(ClosedByServer(held[i])) << "connection " << i << " within the limit";
    for (int fd : held)
        close(fd);
}
