/*
 * Runs one MQTT client on libmosquitto. Start sets up the client, launches NetworkLoop on its own
 * thread, and returns. That thread connects without blocking and drives the library loop in short
 * steps. After each failed attempt or lost connection, it classifies the cause with
 * DescribeFailure and sleeps with a doubling delay. Library callbacks run on that thread: they
 * record the CONNACK code, the first certificate error and the last error log line, and pass
 * connects, failures and messages to the object's thread through Report and TakeEvents. Publish
 * and the publish callback share the in-flight map under fFlightMutex.
 */
#include "monitor/mqtt/MqttClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Makes mosquitto_lib_init run once per process, however many clients are made.
std::once_flag gLibraryInit;
// A broker that has not answered a connection attempt by then counts as unreachable.
constexpr auto kConnectTimeout = std::chrono::seconds(10);

// True for a literal IPv4 or IPv6 address; MakeTlsContext then checks the certificate's IP address
// instead of a host name.
bool IsAddress(const std::string &host) {
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

// Whether the TCP connect of `sock` has ended without a connection (its error in
// `error`); false while it is still under way or once it is made.
bool ConnectFailed(int sock, int &error) {
    // Reading SO_ERROR also clears it, so a nonzero value is taken as this connect's failure right
    // away.
    int pending = 0;
    socklen_t size = sizeof pending;
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 && pending != 0) {
        error = pending;
        return true;
    }
    // A zero-timeout poll only samples the socket: writable means the connect has finished, either
    // way.
    pollfd p{sock, POLLOUT, 0};
    if (poll(&p, 1, 0) != 1)
        return false;  // still connecting
    sockaddr_storage peer{};
    socklen_t peerSize = sizeof peer;
    // Writable and with a peer means the connection is made; writable without a peer means it
    // failed.
    if (getpeername(sock, reinterpret_cast<sockaddr *>(&peer), &peerSize) == 0)
        return false;
    error = ECONNREFUSED;  // the library took the socket's error already
    return true;
}

// Drains OpenSSL's error queue, joining every entry with "; ", so no cause is lost and the queue
// is empty afterwards.
std::string OpenSslErrors() {
    std::string out;
    while (const unsigned long e = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(e, text, sizeof text);
        out += (out.empty() ? "" : "; ") + std::string(text);
    }
    return out.empty() ? "unknown TLS error" : out;
}

}  // namespace

TMqttClient::TMqttClient(TMqttSettings settings, QObject *parent)
    : QObject(parent), fSettings(std::move(settings)) {
    std::call_once(gLibraryInit, [] { mosquitto_lib_init(); });
    // TakeEvents runs on the object's thread whenever the network thread calls fWakeup.Wake
    // through Report.
    connect(&fWakeup, &TThreadWakeup::Woken, this, &TMqttClient::TakeEvents);
}

TMqttClient::~TMqttClient() {
    // Stop(0) joins the network thread without waiting for messages, so the handle is no longer in
    // use when it is destroyed below.
    Stop(0);
    if (fMosq)
        mosquitto_destroy(fMosq);
    if (fTlsContext)
        SSL_CTX_free(fTlsContext);
}

bool TMqttClient::MakeTlsContext(std::string *error) {
    // The server certificate is checked here rather than by the library, so a failed
    // check says why (a certificate of another host, an unknown issuer, expired ...).
    fTlsContext = SSL_CTX_new(TLS_client_method());
    if (!fTlsContext) {
        if (error)
            *error = "MQTT TLS: " + OpenSslErrors();
        return false;
    }
    // TLS 1.0 and 1.1 are refused.
    SSL_CTX_set_min_proto_version(fTlsContext, TLS1_2_VERSION);
    // Without a CA file, the system's default trust store is loaded.
    const int loaded = fSettings.CaFile.empty()
                           ? SSL_CTX_set_default_verify_paths(fTlsContext)
                           : SSL_CTX_load_verify_locations(fTlsContext, fSettings.CaFile.c_str(), nullptr);
    if (loaded != 1) {
        if (error)
            *error = "MQTT TLS: cannot load the CA file " + fSettings.CaFile + ": " + OpenSslErrors();
        return false;
    }
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(fTlsContext);
    // The expected identity is set on the context, so OpenSSL reports a mismatch as
    // X509_V_ERR_HOSTNAME_MISMATCH or X509_V_ERR_IP_ADDRESS_MISMATCH.
    if (IsAddress(fSettings.Host))
        X509_VERIFY_PARAM_set1_ip_asc(param, fSettings.Host.c_str());
    else
        X509_VERIFY_PARAM_set1_host(param, fSettings.Host.c_str(), 0);
    // Lets the static OnVerifyPeer find this client from the connection's SSL context.
    SSL_CTX_set_app_data(fTlsContext, this);
    SSL_CTX_set_verify(fTlsContext, SSL_VERIFY_PEER, &TMqttClient::OnVerifyPeer);
    // With defaults off, the library uses the context as configured here.
    mosquitto_int_option(fMosq, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    const int rc = mosquitto_void_option(fMosq, MOSQ_OPT_SSL_CTX, fTlsContext);
    if (rc != MOSQ_ERR_SUCCESS) {
        if (error)
            *error = std::string("MQTT TLS: ") + mosquitto_strerror(rc);
        return false;
    }
    return true;
}

bool TMqttClient::Start(std::string *error) {
    const auto fail = [&](const std::string &what, int rc) {
        if (error)
            *error = what + ": " + mosquitto_strerror(rc);
        return false;
    };
    // An empty client id passes nullptr so the library chooses one. The userdata `this` is what
    // every static callback casts `self` back to.
    fMosq = mosquitto_new(fSettings.ClientId.empty() ? nullptr : fSettings.ClientId.c_str(), true, this);
    if (!fMosq) {
        if (error)
            *error = "cannot make an MQTT client";
        return false;
    }
    // The network thread is ours: the library must wake it when a message is queued.
    mosquitto_threaded_set(fMosq, true);
    // The CONNACK codes that DescribeFailure compares are MQTT 5 reason codes.
    mosquitto_int_option(fMosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_callback_set(fMosq, &TMqttClient::OnConnect);
    mosquitto_publish_callback_set(fMosq, &TMqttClient::OnPublish);
    mosquitto_message_callback_set(fMosq, &TMqttClient::OnMessage);
    mosquitto_log_callback_set(fMosq, &TMqttClient::OnLog);
    int rc = MOSQ_ERR_SUCCESS;
    // A password is only set together with a user name; an empty one is passed as nullptr.
    if (!fSettings.Username.empty() &&
        (rc = mosquitto_username_pw_set(fMosq, fSettings.Username.c_str(),
                                        fSettings.Password.empty() ? nullptr : fSettings.Password.c_str())) !=
            MOSQ_ERR_SUCCESS)
        return fail("MQTT user name", rc);
    // MakeTlsContext writes its own reason into error.
    if (fSettings.Tls && !MakeTlsContext(error))
        return false;
    if (!fSettings.WillTopic.empty() &&
        (rc = mosquitto_will_set(fMosq, fSettings.WillTopic.c_str(), int(fSettings.WillPayload.size()),
                                 fSettings.WillPayload.data(), 1, true)) != MOSQ_ERR_SUCCESS)
        return fail("MQTT last will", rc);
    // A broker that is not there yet is no failure: the network thread keeps trying.
    fStopping = false;
    // fStopping is cleared before the thread starts, so a client started again after Stop does not
    // leave its loop at once.
    fNetwork = std::thread([this] { NetworkLoop(); });
    fLoopRunning = true;
    return true;
}

// Checks run in a fixed order: a broker refusal first, then a certificate error, then a lost
// connection, then the library's code. Example: rc MOSQ_ERR_ERRNO with savedErrno ECONNREFUSED and
// no CONNACK gives "refused ... (no broker listening)".
TMqttFailure TMqttClient::DescribeFailure(int rc, int savedErrno, bool wasUp) const {
    const std::string where = fSettings.Host + ":" + std::to_string(fSettings.Port);
    const int connack = fConnack.load();
    // -1 means no answer yet and 0 means accepted, so only a positive code is a refusal.
    if (connack > 0) {
        const std::string why = mosquitto_reason_string(connack);
        switch (connack) {
        case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
        case MQTT_RC_NOT_AUTHORIZED:
        case MQTT_RC_BAD_AUTHENTICATION_METHOD:
            return {"not_authorised", "not authorised by " + where + " (" + why + ")"};
        default: return {"refused", "refused by " + where + " (" + why + ")"};
        }
    }
    // Checked before the generic MOSQ_ERR_TLS case, so a certificate failure keeps its specific
    // label.
    if (const int verify = fVerifyError.load(); verify != 0) {
        const std::string why = X509_verify_cert_error_string(verify);
        if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH)
            return {"host_name_mismatch",
                    "host name mismatch: the certificate of " + where + " is not for " + fSettings.Host};
        return {"certificate_verify_failed", "certificate verify failed for " + where + " (" + why + ")"};
    }
    std::string library;
    {
        std::lock_guard<std::mutex> lock(fLogMutex);
        library = fLastLibraryError;
    }
    // Once a connection was up, any end of it is labelled "lost", whatever rc says.
    if (wasUp)
        return {"lost", "connection to " + where + " lost (" + mosquitto_strerror(rc) + ")"};
    if (rc == MOSQ_ERR_TLS)
        return {"tls", "TLS with " + where + " failed" + (library.empty() ? "" : " (" + library + ")")};
    if (rc == MOSQ_ERR_ERRNO || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN) {
        if (savedErrno == ECONNREFUSED)
            return {"refused", "connection to " + where + " refused (no broker listening)"};
        if (savedErrno != 0 && rc == MOSQ_ERR_ERRNO)
            return {"unreachable", where + " unreachable (" + std::strerror(savedErrno) + ")"};
        return {"refused", "connection to " + where + " closed before the broker answered" +
                               (library.empty() ? "" : " (" + library + ")")};
    }
    if (rc == MOSQ_ERR_EAI)
        return {"unreachable", where + " unreachable (the host name does not resolve)"};
    return {"error", "connection to " + where + " failed (" + mosquitto_strerror(rc) + ")"};
}

void TMqttClient::NetworkLoop() {
    // Seconds to sleep before the next attempt; doubled after each failure and reset to 1 once a
    // connection is made.
    int delay = 1;
    while (!fStopping) {
        // Per-attempt state is reset so DescribeFailure sees only what this attempt produced.
        fConnack = -1;
        fVerifyError = 0;
        {
            std::lock_guard<std::mutex> lock(fLogMutex);
            fLastLibraryError.clear();
        }
        // Not blocking, so a stop never waits for a host that does not answer.
        const auto attemptStart = std::chrono::steady_clock::now();
        // errno is cleared so an old value is not taken for this call's error.
        errno = 0;
        int rc = mosquitto_connect_async(fMosq, fSettings.Host.c_str(), fSettings.Port,
                                         fSettings.KeepAliveSeconds);
        int savedErrno = errno;
        // A connect refused at once leaves no socket, though the call says success.
        if ((rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_CONN_PENDING) &&
            (mosquitto_socket(fMosq) < 0 || savedErrno == ECONNREFUSED))
            rc = MOSQ_ERR_ERRNO;
        bool up = false;
        if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_CONN_PENDING) {
            std::chrono::steady_clock::time_point stopAsked{};
            for (;;) {
                errno = 0;
                // A 100 ms timeout keeps the thread checking fStopping and the connect timeout
                // even when the socket is silent.
                rc = mosquitto_loop(fMosq, 100, 1);
                savedErrno = errno;
                // The TCP checks run only while no CONNACK has come.
                if (rc == MOSQ_ERR_SUCCESS && fConnack.load() < 0) {
                    // Still connecting: a refused or unanswered TCP connect shows only here.
                    const int sock = mosquitto_socket(fMosq);
                    int failed = 0;
                    if (sock < 0) {
                        rc = MOSQ_ERR_NO_CONN;
                    } else if (ConnectFailed(sock, failed)) {
                        rc = MOSQ_ERR_ERRNO;
                        savedErrno = failed;
                    } else if (std::chrono::steady_clock::now() - attemptStart > kConnectTimeout) {
                        rc = MOSQ_ERR_ERRNO;
                        savedErrno = ETIMEDOUT;
                    }
                }
                // A CONNACK of 0 marks the attempt as up once and resets the backoff.
                if (fConnack.load() == 0 && !up) {
                    up = true;
                    delay = 1;
                }
                // Any error ends this attempt and leads to a report and a retry.
                if (rc != MOSQ_ERR_SUCCESS)
                    break;
                // On stop a connection that is up gets its DISCONNECT out (Stop asked
                // the library for it); one still being made is given up.
                if (fStopping) {
                    // The first time a stop is seen its time is kept, so an up connection gets at
                    // most about one second to flush.
                    if (stopAsked == std::chrono::steady_clock::time_point{})
                        stopAsked = std::chrono::steady_clock::now();
                    if (!up || std::chrono::steady_clock::now() - stopAsked > std::chrono::seconds(1))
                        break;
                }
            }
        }
        if (fStopping)
            break;
        // wasUp needs both the attempt to have come up and an accepted CONNACK.
        const TMqttFailure failure = DescribeFailure(rc, savedErrno, up && fConnack.load() == 0);
        // Code 1 tells TakeEvents the connection had been up.
        Report({TNetworkEvent::Failure, up ? 1 : 0, failure.Label, failure.Text});
        mosquitto_disconnect(fMosq);
        std::unique_lock<std::mutex> lock(fSleepMutex);
        // The predicate lets Stop end the sleep early. Because Stop sets fStopping under
        // fSleepMutex, the notify cannot fall between the check and the wait.
        fSleepWake.wait_for(lock, std::chrono::seconds(delay), [this] { return fStopping.load(); });
        // Example with MaxRetrySeconds 30: the delays are 1, 2, 4, 8, 16, then 30 (min of 32 and
        // 30) from then on. A setting below 1 still gives 1 s.
        delay = std::min(delay * 2, std::max(1, fSettings.MaxRetrySeconds));
    }
}

// Locked because Acknowledged changes the map on the network thread.
size_t TMqttClient::InFlight() const {
    std::lock_guard<std::mutex> lock(fFlightMutex);
    return fInFlight.size();
}

bool TMqttClient::Publish(const std::string &topic, const QByteArray &payload, int qos, bool retain) {
    // fConnected is the object thread's view, updated only in TakeEvents.
    if (!fMosq || !fConnected) {
        ++fDropped;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(fFlightMutex);
        // Both limits count. Example: with 8 MiB allowed and 7 MiB in flight, a 2 MiB payload is
        // dropped, even with few messages outstanding.
        if (fInFlight.size() >= fSettings.MaxInFlight ||
            fInFlightBytes + size_t(payload.size()) > fSettings.MaxInFlightBytes) {
            ++fDropped;
            return false;
        }
    }
    int mid = 0;
    // The library fills mid, the id that OnPublish later reports.
    const int rc =
        mosquitto_publish(fMosq, &mid, topic.c_str(), int(payload.size()), payload.constData(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        ++fDropped;
        return false;
    }
    ++fPublished;
    std::lock_guard<std::mutex> lock(fFlightMutex);
    // The acknowledgement may come on the network thread before this lock is taken. Its id is then
    // in fEarlyAcks and is consumed here rather than recorded.
    if (fEarlyAcks.erase(mid) == 0) {
        fInFlight[mid] = size_t(payload.size());
        fInFlightBytes += size_t(payload.size());
    }
    return true;
}

void TMqttClient::Subscribe(const std::string &topic) {
    // Kept so HandleConnected subscribes again after every reconnect; always QoS 0.
    fSubscriptions.push_back(topic);
    if (fMosq && fConnected)
        mosquitto_subscribe(fMosq, nullptr, topic.c_str(), 0);
}

void TMqttClient::Stop(int timeoutMs) {
    if (!fMosq || !fLoopRunning)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls every 5 ms while connected and messages are in flight, until the deadline; a timeout
    // of 0 skips the wait.
    while (fConnected && InFlight() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        std::lock_guard<std::mutex> lock(fSleepMutex);
        fStopping = true;
    }
    fSleepWake.notify_all();
    // Asks the library for a DISCONNECT, which NetworkLoop gives up to one second to go out.
    mosquitto_disconnect(fMosq);
    if (fNetwork.joinable())
        fNetwork.join();
    fLoopRunning = false;
    fConnected = false;
}

void TMqttClient::Acknowledged(int mid) {
    std::lock_guard<std::mutex> lock(fFlightMutex);
    const auto it = fInFlight.find(mid);
    // Ids not found are remembered, at most 4096, so stale ones cannot grow the set without bound.
    if (it == fInFlight.end()) {
        // Publish has not recorded it yet; a stale id from before a reconnect stays
        // here until the set is cleared at the next connect.
        if (fEarlyAcks.size() < 4096)
            fEarlyAcks.insert(mid);
        return;
    }
    // Keeps fInFlightBytes equal to the sum of the map's sizes, which Publish's byte limit relies
    // on.
    fInFlightBytes -= it->second;
    fInFlight.erase(it);
}

void TMqttClient::HandleConnected() {
    {
        // Whatever was in flight on the old connection is the library's to resend or forget.
        std::lock_guard<std::mutex> lock(fFlightMutex);
        // Old ids would otherwise hold in-flight slots that no acknowledgement on the new
        // connection would free.
        fInFlight.clear();
        fInFlightBytes = 0;
        fEarlyAcks.clear();
    }
    fConnected = true;
    ++fConnects;
    // Every remembered topic is subscribed again, since a clean-session connect starts with none.
    for (const std::string &topic : fSubscriptions)
        mosquitto_subscribe(fMosq, nullptr, topic.c_str(), 0);
    emit Connected();
}

void TMqttClient::Report(TNetworkEvent event) {
    {
        std::lock_guard<std::mutex> lock(fEventsMutex);
        // Called from the network thread; the vector is only touched under fEventsMutex.
        fEvents.push_back(std::move(event));
    }
    fWakeup.Wake();
}

void TMqttClient::TakeEvents() {
    std::vector<TNetworkEvent> events;
    {
        std::lock_guard<std::mutex> lock(fEventsMutex);
        // Taking all pending events in one swap keeps the lock short. The signals are emitted
        // outside it, so slots may call Publish or Subscribe.
        events.swap(fEvents);
    }
    for (TNetworkEvent &e : events) {
        switch (e.Kind) {
        case TNetworkEvent::Connect: HandleConnected(); break;
        case TNetworkEvent::Failure: {
            // Whether the object's own view had the connection up, passed on with the Failed
            // signal.
            const bool wasConnected = fConnected;
            fConnected = false;
            // Counted by label, which is what Failures() returns.
            ++fFailures[e.Topic];
            emit Failed({e.Topic, e.Payload}, wasConnected);
            break;
        }
        case TNetworkEvent::Message:
            emit MessageReceived(QString::fromStdString(e.Topic), QByteArray::fromStdString(e.Payload));
            break;
        }
    }
}

void TMqttClient::OnConnect(mosquitto *, void *self, int rc) {
    auto *client = static_cast<TMqttClient *>(self);
    // Stored for both acceptance and refusal; NetworkLoop and DescribeFailure read it on the
    // network thread.
    client->fConnack = rc;
    if (rc == 0)
        client->Report({TNetworkEvent::Connect, 0, {}, {}});
    // A refusal is reported once the library has closed the connection.
}

void TMqttClient::OnLog(mosquitto *, void *self, int level, const char *text) {
    // Only error-level lines are kept, the last one replacing any before it.
    if (!(level & MOSQ_LOG_ERR) || !text)
        return;
    auto *client = static_cast<TMqttClient *>(self);
    std::lock_guard<std::mutex> lock(client->fLogMutex);
    client->fLastLibraryError = text;
}

int TMqttClient::OnVerifyPeer(int ok, x509_store_ctx_st *store) {
    // A passing check is returned unchanged without touching the client.
    if (ok)
        return ok;
    const auto *ssl =
        static_cast<const SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto *client = ssl ? static_cast<TMqttClient *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) : nullptr;
    int expected = 0;
    // compare_exchange from 0 keeps only the first failure in the chain. Returning ok leaves
    // OpenSSL's verdict as it was.
    if (client)
        client->fVerifyError.compare_exchange_strong(expected, X509_STORE_CTX_get_error(store));
    return ok;
}

void TMqttClient::OnPublish(mosquitto *, void *self, int mid) {
    // Runs on the network thread, possibly before Publish has recorded the id.
    static_cast<TMqttClient *>(self)->Acknowledged(mid);
}

void TMqttClient::OnMessage(mosquitto *, void *self, const mosquitto_message *message) {
    // The payload is copied into the event, a negative length counting as empty and a null topic
    // as "".
    static_cast<TMqttClient *>(self)->Report(
        {TNetworkEvent::Message, 0, message->topic ? message->topic : "",
         std::string(static_cast<const char *>(message->payload), size_t(std::max(0, message->payloadlen)))});
}
