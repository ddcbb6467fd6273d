// The HTTP side against a board with a real frame: pages, pictures, JSON and
// metrics; the token; unknown modules; the MJPEG stream's pace.

#include "monitor/http/HttpServer.h"

#include "monitor/MonitorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <httplib.h>
#include <sys/socket.h>
#include <sys/wait.h>

namespace {

struct THttpFixture {
    TPictureApp App;  // the snapshots and streams are drawn with Qt Gui
    TMonitorBoard Board;
    THttpConfig Config;
    std::unique_ptr<THttpServer> Server;

    explicit THttpFixture(const std::string &token = {}) : Board({View("kiln"), View("idle")}) {
        Config.Enabled = true;
        Config.Host = "127.0.0.1";
        Config.Port = FreeLoopbackPort();
        Config.Token = token;
        Server = std::make_unique<THttpServer>(Config, Board, "9.9");
        std::string why;
        EXPECT_TRUE(Server->Start(&why)) << why;
    }
    static TModuleView View(const std::string &name) {
        TModuleView v;
        v.Name = name;
        return v;
    }
    void Feed(std::shared_ptr<const TMLX90640Published> frame) {
        Board.Update("kiln", [&](TModuleView &v) {
            v.Up = true;
            v.Reading = ReadFrame(*frame, {});
            v.Frame = frame;
            v.Frames++;
        });
    }
    httplib::Client Client() const {
        httplib::Client c("127.0.0.1", Config.Port);
        c.set_read_timeout(5, 0);
        c.set_connection_timeout(2, 0);
        return c;
    }
};

}  // namespace

TEST(HttpServer, ServesPicturesJsonAndMetrics) {
    THttpFixture f;
    auto c = f.Client();
    auto r = c.Get("/modules/kiln/snapshot.jpg");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);  // no frame yet
    f.Feed(SceneFrame("hotspot"));

    r = c.Get("/modules/kiln/snapshot.jpg");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/jpeg");
    ASSERT_GT(r->body.size(), 2u);
    EXPECT_EQ(uint8_t(r->body[0]), 0xFF);
    EXPECT_EQ(uint8_t(r->body[1]), 0xD8);

    r = c.Get("/modules/kiln/frame.json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("\"rows\":24"), std::string::npos);
    EXPECT_NE(r->body.find("\"cols\":32"), std::string::npos);

    r = c.Get("/metrics");
    ASSERT_TRUE(r);
    EXPECT_NE(r->body.find("korvale_module_up{module=\"kiln\"} 1"), std::string::npos) << r->body;
    EXPECT_NE(r->body.find("korvale_module_up{module=\"idle\"} 0"), std::string::npos);

    r = c.Get("/modules.json");
    ASSERT_TRUE(r);
    EXPECT_NE(r->body.find("\"name\":\"kiln\""), std::string::npos) << r->body;

    r = c.Get("/");
    ASSERT_TRUE(r);
    EXPECT_NE(r->body.find("stream.mjpg"), std::string::npos);
    EXPECT_NE(r->body.find("9.9"), std::string::npos);

    for (const char *path : {"/modules/nobody/snapshot.jpg", "/modules/nobody/frame.json",
                             "/modules/../etc/passwd", "/modules/kiln/other"}) {
        r = c.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
}

TEST(HttpServer, TokenIsRequiredWhenSet) {
    THttpFixture f("let-me-in");
    auto c = f.Client();
    auto r = c.Get("/metrics");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    r = c.Get("/metrics?token=wrong");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    r = c.Get("/metrics?token=let-me-in");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    r = c.Get("/metrics", {{"Authorization", "Bearer let-me-in"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    r = c.Get("/metrics", {{"Authorization", "Bearer let-me-in-too"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
}

TEST(HttpServer, StreamKeepsToEightPicturesASecond) {
    THttpFixture f;
    auto frame = SceneFrame("hotspot");
    f.Feed(frame);
    // New frames at 64 Hz (the same picture under new numbers).
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        uint64_t n = frame->FrameNumber;
        while (!stop.load()) {
            auto copy = std::make_shared<TMLX90640Published>();
            copy->BmpPic = frame->BmpPic;
            copy->Picture = frame->Picture;
            copy->Pixs_Origin = frame->Pixs_Origin;
            copy->FrameNumber = ++n;
            f.Feed(copy);
            std::this_thread::sleep_for(std::chrono::microseconds(15625));
        }
    });
    auto c = f.Client();
    std::string received;
    const auto start = std::chrono::steady_clock::now();
    std::string contentType;
    auto r = c.Get(
        "/modules/kiln/stream.mjpg",
        [&](const httplib::Response &response) {
            contentType = response.get_header_value("Content-Type");
            return true;
        },
        [&](const char *data, size_t n) {
            received.append(data, n);
            return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2000);
        });
    stop.store(true);
    feeder.join();
    EXPECT_NE(contentType.find("multipart/x-mixed-replace"), std::string::npos) << contentType;
    size_t parts = 0;
    for (size_t at = received.find("Content-Type: image/jpeg"); at != std::string::npos;
         at = received.find("Content-Type: image/jpeg", at + 1))
        ++parts;
    // Two seconds at no more than 8 pictures/s (the first comes at once): never the
    // module's 64. Fewer come on a slow machine (or under a sanitizer), but they come.
    EXPECT_GE(parts, 2u);
    EXPECT_LE(parts, 18u);
    EXPECT_NE(received.find("\r\n\r\n\xFF\xD8"), std::string::npos);
}

TEST(HttpServer, AuthorizationSchemeInAnyCase) {
    THttpFixture f("let-me-in");
    auto c = f.Client();
    const struct {
        std::string Header;
        int Status;
    } cases[] = {
        {"Bearer let-me-in", 200},  {"bearer let-me-in", 200}, {"BEARER  let-me-in", 200},
        {"Basic let-me-in", 401},   {"bearer", 401},           {"bearerlet-me-in", 401},
        {"bearer let-me-out", 401},
    };
    for (const auto &k : cases) {
        const auto r = c.Get("/metrics", {{"Authorization", k.Header}});
        ASSERT_TRUE(r) << k.Header;
        EXPECT_EQ(r->status, k.Status) << k.Header;
    }
    // The icon needs no token: the browser asks for it without the page's.
    const auto r = c.Get("/favicon.ico");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

TEST(HttpServer, OtherMethodsAre405WithAllowAndTheIconIsServed) {
    THttpFixture f;
    auto c = f.Client();
    for (const std::string path : {"/", "/metrics", "/modules.json", "/modules/kiln/snapshot.jpg"}) {
        for (const std::string method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
            httplib::Request req;
            req.method = method;
            req.path = path;
            const auto r = c.send(req);
            ASSERT_TRUE(r) << method << " " << path;
            EXPECT_EQ(r->status, 405) << method << " " << path;
            EXPECT_EQ(r->get_header_value("Allow"), "GET, HEAD") << method << " " << path;
        }
    }
    auto r = c.Post("/nowhere", "x", "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    r = c.Get("/favicon.ico");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
    ASSERT_GT(r->body.size(), 8u);
    EXPECT_EQ(r->body.substr(1, 3), "PNG");
}

TEST(HttpServer, ASecondServerOnTheSamePortFailsWithAddressInUse) {
    THttpFixture f;
    TMonitorBoard board({});
    THttpServer second(f.Config, board, "9.9");
    std::string why;
    EXPECT_FALSE(second.Start(&why));
    EXPECT_NE(why.find("address in use"), std::string::npos) << why;
    // The first still answers every request.
    auto c = f.Client();
    for (int i = 0; i < 8; ++i) {
        const auto r = c.Get("/modules.json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
}

// promtool (the prometheus package) over /metrics with every family filled: only the
// two deprecated millikelvin names may draw a remark.
TEST(HttpServer, MetricsPassPromtool) {
    if (std::system("promtool --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus): not checked";
    THttpFixture f;
    f.Feed(SceneFrame("hotspot"));
    f.Board.Update("kiln", [](TModuleView &v) {
        v.Alarms = {{"overheat", true}};
        v.Sensor = TSensorFigures{150.0, -3.0, false, 1, 0, 2};
        v.MqttConnects = 1;
        v.MqttConnectFailures = {{"not_authorised", 3}, {"refused", 1}};
    });
    auto c = f.Client();
    const auto r = c.Get("/metrics");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    for (const char *line :
         {"korvale_sensor_netd_kelvin{module=\"kiln\"} 0.15",
          "korvale_sensor_subpage_offset_kelvin{module=\"kiln\"} -0.003",
          "korvale_sensor_netd_millikelvin{module=\"kiln\"} 150",
          "korvale_mqtt_connect_failures_total{module=\"kiln\",reason=\"not_authorised\"} 3"})
        EXPECT_NE(r->body.find(line), std::string::npos) << line << "\n" << r->body;
    EXPECT_NE(r->body.find("# HELP korvale_sensor_netd_millikelvin Deprecated"), std::string::npos);

    const std::string file = testing::TempDir() + "/korvale-metrics-" + std::to_string(getpid()) + ".txt";
    std::ofstream(file) << r->body;
    FILE *pipe = popen(("promtool check metrics < " + file + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        said += buffer;
    const int status = pclose(pipe);
    std::remove(file.c_str());
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        const bool deprecated = line.rfind("korvale_sensor_netd_millikelvin ", 0) == 0 ||
                                line.rfind("korvale_sensor_subpage_offset_millikelvin ", 0) == 0;
        EXPECT_TRUE(deprecated) << "promtool: " << line;
    }
    // Exit 3 means remarks only (the deprecated names); anything else is a failure.
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3)) << said;
}

namespace {

// Sends each piece on one connection, the next once the server had time to answer
// the one before (the library takes a request sent with the previous one in a
// packet only when more comes), and returns all that comes back until the server
// closes (the last request asks it to) or 5 s pass.
std::string Exchange(int port, const std::vector<std::string> &pieces) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string got;
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        if (fd >= 0)
            close(fd);
        return got;
    }
    timeval wait{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buf[4096];
    for (const std::string &bytes : pieces) {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        if (&bytes != &pieces.back()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (ssize_t n; (n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
                got.append(buf, size_t(n));
        }
    }
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
        got.append(buf, size_t(n));
    close(fd);
    return got;
}

// The status codes of the answers, in order (each answer: its head, then as many
// bytes as its Content-Length says).
std::vector<int> Statuses(const std::string &answers) {
    std::vector<int> codes;
    size_t at = 0;
    while (answers.compare(at, 9, "HTTP/1.1 ") == 0) {
        codes.push_back(std::atoi(answers.c_str() + at + 9));
        const size_t end = answers.find("\r\n\r\n", at);
        if (end == std::string::npos)
            break;
        const std::string head = answers.substr(at, end - at);
        const size_t length = head.find("Content-Length: ");
        at = end + 4 + (length == std::string::npos ? 0 : std::stoul(head.substr(length + 16)));
    }
    return codes;
}

}  // namespace

// A refused request's body is read and thrown away, never taken for the connection's
// next request (which a proxy in front would not expect: the answers would go to the
// wrong clients). Each case: one request whose body is a request, then a real one.
TEST(HttpServer, ARefusedRequestsBodyIsNotReadAsTheNextRequest) {
    THttpFixture f("s3cret");
    const std::string inner = "GET /favicon.ico HTTP/1.1\r\n\r\n";
    const std::string next = "GET /modules.json?token=s3cret HTTP/1.1\r\nConnection: close\r\n\r\n";
    const auto sized = [&](const std::string &head) {
        return head + "Content-Length: " + std::to_string(inner.size()) + "\r\n\r\n" + inner;
    };
    char chunk[16];
    std::snprintf(chunk, sizeof chunk, "%zx\r\n", inner.size());
    const struct {
        std::string Request;
        int Status;
    } cases[] = {
        {sized("POST /metrics?token=s3cret HTTP/1.1\r\n"), 405},                    // method refused
        {sized("POST /nowhere?token=s3cret HTTP/1.1\r\n"), 404},                    // no such page
        {sized("PUT /metrics HTTP/1.1\r\n"), 401},                                  // no token
        {sized("GET /metrics HTTP/1.1\r\n"), 401},                                  // GET without token
        {sized("GET /metrics HTTP/1.1\r\nAuthorization: Bearer s3cret\r\n"), 200},  // served
        {"DELETE /?token=s3cret HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(chunk) + inner +
             "\r\n0\r\n\r\n",
         405},
    };
    for (const auto &c : cases) {
        const std::string answers = Exchange(f.Config.Port, {c.Request, next});
        EXPECT_EQ(Statuses(answers), (std::vector<int>{c.Status, 200})) << c.Request;
        EXPECT_EQ(answers.find("image/png"), std::string::npos) << c.Request;
    }
    // A body beyond what is read at all is refused as too large.
    const std::string large = "POST /metrics?token=s3cret HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n";
    const std::vector<int> codes =
        Statuses(Exchange(f.Config.Port, {large + std::string(1000000, 'x'), next}));
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), 413);
}

// Requests sent one after another without waiting for the answers (pipelining) are
// all answered at once, in order: the connection keeps what it read ahead.
TEST(HttpServer, PipelinedRequestsAreAnsweredInOrderWithoutWaiting) {
    THttpFixture f;
    f.Feed(SceneFrame("hotspot"));
    const std::string pipelined = "GET /metrics HTTP/1.1\r\n\r\n"
                                  "GET /nowhere HTTP/1.1\r\n\r\n"
                                  "HEAD /modules.json HTTP/1.1\r\n\r\n"
                                  "GET /modules/kiln/frame.json HTTP/1.1\r\nConnection: close\r\n\r\n";
    const auto start = std::chrono::steady_clock::now();
    const std::string answers = Exchange(f.Config.Port, {pipelined});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.5) << "no answer waited for the keep-alive time (5 s)";
    const size_t head = answers.find("HTTP/1.1 200", answers.find("HTTP/1.1 404"));
    EXPECT_EQ(Statuses(answers.substr(0, head)), (std::vector<int>{200, 404}));
    EXPECT_NE(answers.find("korvale_frames_total"), std::string::npos);
    EXPECT_NE(answers.find("\"rows\":24", head), std::string::npos) << answers.substr(head);
}
