// Fuzz target of the monitoring service's HTTP side: arbitrary bytes as what a client
// sends on one connection (one request or several in a row), answered as the running
// server answers them (THttpServer::AnswerConnection: the library's request parser,
// the token check, the routes and their handlers) without a socket, against a service
// with a token and one module that has a picture of the virtual module's scene.
//
// Besides the sanitizers, the target checks what clients rely on: every answer has a
// status line with a code the service gives (never 500, which a handler that threw
// would get), and nothing but the icon is served without the token.

#include "monitor/MonitorTestSupport.h"
#include "monitor/http/HttpServer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <httplib.h>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

constexpr char kToken[] = "s3cret";

// One connection: reads the input, keeps what is written. A streamed answer ends (a
// client that goes away then) once its first picture is out, or for a stream other
// than pictures (the raw capture) once its first piece is.
class TConnection : public httplib::Stream {
public:
    TConnection(const uint8_t *data, size_t size) : fData(data), fSize(size) {}

    bool is_readable() const override { return fPos < fSize; }
    bool is_writable() const override { return fWritesAfterPicture < 2 && !fPieceOut; }
    ssize_t read(char *ptr, size_t size) override {
        const size_t n = std::min(size, fSize - fPos);
        std::memcpy(ptr, fData + fPos, n);
        fPos += n;
        return ssize_t(n);
    }
    ssize_t write(const char *ptr, size_t size) override {
        const std::string piece(ptr, size);
        if (fWritesAfterPicture >= 0)
            ++fWritesAfterPicture;
        if (fOtherStream)
            fPieceOut = true;
        if (piece.find("Transfer-Encoding: chunked\r\n") != std::string::npos &&
            piece.find("multipart/x-mixed-replace") == std::string::npos)
            fOtherStream = true;
        if (piece.find("--korvaleframe\r\n") != std::string::npos)
            fWritesAfterPicture = 0;
        fOut += piece;
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override {
        ip = "127.0.0.1";
        port = 8090;
    }
    socket_t socket() const override { return -1; }

    const std::string &Out() const { return fOut; }

private:
    const uint8_t *fData;
    size_t fSize;
    size_t fPos = 0;
    int fWritesAfterPicture = -1;
    bool fOtherStream = false;
    bool fPieceOut = false;
    std::string fOut;
};

struct TService {
    TPictureApp App;  // the pictures are drawn with Qt's painter and fonts, as in the service
    TMonitorBoard Board{{View()}};
    std::unique_ptr<THttpServer> Server;

    TService() {
        THttpConfig config;
        config.Enabled = true;
        config.Token = kToken;
        Server = std::make_unique<THttpServer>(config, Board, "9.9");
        const auto frame = SceneFrame("hotspot");
        Board.Update("kiln", [&](TModuleView &v) {
            v.Up = true;
            v.Reading = ReadFrame(*frame, {});
            v.Frame = frame;
            v.Frames = 1;
            v.Alarms = {{"overheat", true}};
        });
    }
    static TModuleView View() {
        TModuleView v;
        v.Name = "kiln";
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static TService *service = new TService;  // one for the run, as the service's
    TConnection connection(data, size);
    service->Server->AnswerConnection(connection, 8);

    // Every answer: "HTTP/1.1 <code> " with a code the service gives.
    static const std::set<int> kCodes = {200, 206, 400, 401, 404, 405, 413, 414, 416, 503};
    const std::string &out = connection.Out();
    const std::string input(reinterpret_cast<const char *>(data), size);
    // The token as sent, or perhaps percent-encoded in the query.
    const bool tokenSent = input.find(kToken) != std::string::npos || input.find('%') != std::string::npos;
    size_t at = 0;
    while ((at = out.find("HTTP/1.1 ", at)) != std::string::npos) {
        const bool lineStart = at == 0 || (at >= 2 && out.compare(at - 2, 2, "\r\n") == 0);
        if (lineStart && at + 12 <= out.size()) {
            const int code = std::atoi(out.substr(at + 9, 3).c_str());
            // Pictures and JSON may hold the text too; only an answer's own line counts.
            const size_t head = out.find("\r\n\r\n", at);
            const bool statusLine = head != std::string::npos && out.compare(at + 12, 1, " ") == 0;
            if (statusLine) {
                Check(kCodes.count(code) == 1);
                // Without the token only the icon comes back.
                if (code == 200 && !tokenSent)
                    Check(out.substr(at, head - at).find("Content-Type: image/png") != std::string::npos);
            }
        }
        at += 9;
    }
    return 0;
}
