/*
 * Validates an http(s) stream address and downloads it: ParseCaptureUrl splits it into
 * scheme-host-port and path, and Run opens a cpp-httplib client on it and feeds each body piece
 * into a TCaptureStreamParser, whose checked chunks go on to the caller's handler. Stop reaches a
 * blocked Run through fStop, which the httplib callbacks consult, and through fClient, which Run
 * publishes and clears under fMutex. OnAnswer is told the service's answer once.
 */
#include "protocol/LiveCaptureUrl.h"

#include <algorithm>
#include <cctype>

#include <httplib.h>

namespace {

std::string Trimmed(const std::string &text) {
    const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    const auto b = std::find_if(text.begin(), text.end(), notBlank);
    const auto e = std::find_if(text.rbegin(), text.rend(), notBlank).base();
    // An all-blank text makes b the end and e the begin, so b < e fails and the result is empty.
    return b < e ? std::string(b, e) : std::string();
}

std::string Lower(std::string text) {
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string HttpStatusText(int status) {
    switch (status) {
    case 401: return "the service refused the token (HTTP 401): give ?token= or check it";
    case 403: return "the service refused access (HTTP 403)";
    case 404: return "the service has no such stream (HTTP 404): check the module's name";
    default: return "the service answered HTTP " + std::to_string(status);
    }
}

}  // namespace

bool IsCaptureUrl(const std::string &text) {
    const std::string t = Lower(Trimmed(text));
    return t.rfind("http://", 0) == 0 || t.rfind("https://", 0) == 0;
}

bool ParseCaptureUrl(const std::string &text, TCaptureUrl &url, std::string *error) {
    const auto fail = [&](const std::string &why) {
        if (error)
            *error = "\"" + text + "\" is not a stream address: " + why;
        return false;
    };
    const std::string t = Trimmed(text);
    const std::string lower = Lower(t);
    size_t schemeEnd = 0;
    if (lower.rfind("http://", 0) == 0)
        schemeEnd = 7;
    else if (lower.rfind("https://", 0) == 0)
        schemeEnd = 8;
    else
        return fail("it must begin with http:// or https://");
    const size_t slash = t.find('/', schemeEnd);
    const std::string authority =
        t.substr(schemeEnd, slash == std::string::npos ? std::string::npos : slash - schemeEnd);
    if (authority.empty())
        return fail("no host");
    if (authority.find_first_of("@ \t") != std::string::npos)
        return fail("the host \"" + authority + "\" is not a host name with an optional port");
    // The last colon starts a port, except inside a bracketed IPv6 host: in "[::1]:8080" the colon
    // at 5 follows "]" at 4 and gives port 8080, while in "[::1]" the colon at 3 does not.
    const size_t colon = authority.rfind(':');
    const bool bracketed = authority.front() == '[';
    if (colon != std::string::npos && (!bracketed || colon > authority.find(']'))) {
        const std::string port = authority.substr(colon + 1);
        if (colon == 0)
            return fail("no host");
        // Limiting the port to five digits before std::stoi keeps it from throwing on a long digit
        // string; 0 and 65536 to 99999 are then refused by value.
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) ||
            std::stoi(port) < 1 || std::stoi(port) > 65535)
            return fail("the port \"" + port + "\" is not a number from 1 to 65535");
    }
    if (slash == std::string::npos || slash + 1 >= t.size() || t[slash + 1] == '?')
        return fail("no path (e.g. /modules/NAME/live.kvc)");
    url.SchemeHostPort = lower.substr(0, schemeEnd) + authority;
    url.PathAndQuery = t.substr(slash);
    const size_t hash = url.PathAndQuery.find('#');
    if (hash != std::string::npos)
        url.PathAndQuery.resize(hash);
    return true;
}

TLiveCaptureFetch::TLiveCaptureFetch() = default;
TLiveCaptureFetch::~TLiveCaptureFetch() {
    Stop();
}

void TLiveCaptureFetch::Stop() {
    fStop = true;
    std::lock_guard<std::mutex> lock(fMutex);
    if (fClient)
        static_cast<httplib::Client *>(fClient)->stop();
}

std::string TLiveCaptureFetch::Run(const std::string &urlText, const TChunkHandler &onChunk) {
    bool answered = false;
    // answer lets OnAnswer run at most once, whichever comes first: the response callback or an
    // early return.
    const auto answer = [&](bool accepted, const std::string &why) {
        if (!answered && OnAnswer)
            OnAnswer(accepted, why);
        answered = true;
    };
    const auto end = [&](const std::string &why) {
        answer(false, why);
        return fStop.load() ? std::string() : why;
    };
    TCaptureUrl url;
    std::string why;
    if (!ParseCaptureUrl(urlText, url, &why))
        return end(why);

    httplib::Client client(url.SchemeHostPort);
    if (!client.is_valid())
        return end("cannot reach " + url.SchemeHostPort + " (https needs a build with TLS)");
    client.set_connection_timeout(std::chrono::seconds(5));
    // A module may stay silent for long (a slow rate, a pause); the service keeps the
    // connection, so only a long silence counts as a lost link.
    client.set_read_timeout(std::chrono::seconds(60));
    {
        // Stop sets fStop before it takes fMutex, so either this check sees the flag or Stop finds
        // fClient set and stops the client; a Stop cannot fall between the two.
        std::lock_guard<std::mutex> lock(fMutex);
        if (fStop.load())
            return end("");
        fClient = &client;
    }
    // TForget is declared after client, so it clears fClient before client is destroyed, on every
    // return.
    struct TForget {
        TLiveCaptureFetch &fetch;
        ~TForget() {
            std::lock_guard<std::mutex> lock(fetch.fMutex);
            fetch.fClient = nullptr;
        }
    } forget{*this};

    // The handler cannot name parser while parser is being constructed, so it reads the header
    // through self, which is set before any Feed can call the handler.
    const TCaptureStreamParser *self = nullptr;
    TCaptureStreamParser parser([&](uint64_t micros, const uint8_t *data, size_t len) {
        fHeader = self->Header();  // whole before the first chunk
        ++fChunks;
        if (onChunk)
            onChunk(micros, data, len);
    });
    self = &parser;
    int status = 0;
    const httplib::Result result = client.Get(
        url.PathAndQuery, httplib::Headers{},
        [&](const httplib::Response &response) {
            status = response.status;
            if (status != 200) {
                answer(false, url.SchemeHostPort + ": " + HttpStatusText(status));
                return false;
            }
            answer(true, "");
            return !fStop.load();
        },
        [&](const char *data, size_t len) {
            return parser.Feed(reinterpret_cast<const uint8_t *>(data), len) && !fStop.load();
        });
    // Stop, a refused status and stream damage each end the download early, so they are tested
    // before the transport result, which would give a vaguer reason.
    if (fStop.load())
        return end("");
    if (status != 0 && status != 200)
        return end(url.SchemeHostPort + ": " + HttpStatusText(status));
    if (!parser.Status().Sound())
        return end("the stream from " + url.SchemeHostPort + " is damaged: " + parser.Status().Text());
    if (!result) {
        if (!answered)
            return end("cannot connect to " + url.SchemeHostPort + " (" +
                       (result.error() == httplib::Error::Connection ? std::string("refused or unreachable")
                                                                     : httplib::to_string(result.error())) +
                       ")");
        return end("the stream from " + url.SchemeHostPort + " broke off (" +
                   httplib::to_string(result.error()) + ")");
    }
    // A successful Get means the server closed the stream; Finish records in Status whether a
    // record was cut, but the reason returned is the end either way.
    parser.Finish();
    return end("the stream from " + url.SchemeHostPort + " ended");
}
