#pragma once
// One MQTT connection through libmosquitto (MQTT 5), with a network thread of its
// own that connects, runs the library's loop and, whenever an attempt fails or the
// connection is lost, tries again after 1 s, 2 s, 4 s ... up to 30 s (back to 1 s once
// a connection was made). Every failed attempt has a reason (TMqttFailure): the
// broker's refusal (CONNACK code), the server certificate (checked here: verify
// errors and a host name mismatch are told apart), the TCP connect. What the network
// thread reports (connected, failed, lost, a message, a message sent) is handed to
// the object's own thread as queued calls; the count of messages in flight is shared
// under a mutex.
//
// Nothing queues without bound: a message is handed to the library only while the
// connection is up and fewer than MaxInFlight messages (MaxInFlightBytes bytes) are
// still on their way; otherwise it is dropped and counted. The owner republishes its
// retained state when the connection comes back.

#include "timing/ThreadWakeup.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;
struct ssl_ctx_st;
struct x509_store_ctx_st;

// Why a connection attempt failed or a connection ended; Label is the metrics label
// ("not_authorised", "certificate_verify_failed", "host_name_mismatch", "refused",
// "unreachable", "tls", "lost", "error"), Text what the log says.
struct TMqttFailure {
    std::string Label;
    std::string Text;
};

struct TMqttSettings {
    std::string Host = "127.0.0.1";
    int Port = 1883;
    bool Tls = false;
    std::string CaFile;
    std::string Username;
    std::string Password;
    std::string ClientId;
    int MaxRetrySeconds = 30;  // the backoff's ceiling (1 s doubling up to this)
    int KeepAliveSeconds = 30;
    std::string WillTopic;  // retained, QoS 1, when set
    std::string WillPayload;
    size_t MaxInFlight = 200;
    size_t MaxInFlightBytes = 8u << 20;
};

class TMqttClient : public QObject {
    Q_OBJECT
public:
    explicit TMqttClient(TMqttSettings settings, QObject *parent = nullptr);
    ~TMqttClient() override;  // stops at once (Stop first to let messages out)
    TMqttClient(const TMqttClient &) = delete;
    TMqttClient &operator=(const TMqttClient &) = delete;

    // Starts connecting in the background; false with a reason when the client
    // cannot be made (bad settings, a CA file that does not load).
    bool Start(std::string *error);
    // Hands a message to the library; false (counted as dropped) while disconnected
    // or when too much is in flight.
    bool Publish(const std::string &topic, const QByteArray &payload, int qos, bool retain);
    // Subscribed now when connected and again at every connect.
    void Subscribe(const std::string &topic);
    // Waits up to timeoutMs for the messages in flight, then disconnects cleanly (no
    // last will) and stops the network thread.
    void Stop(int timeoutMs);

    bool IsConnected() const { return fConnected; }
    uint64_t Dropped() const { return fDropped; }
    uint64_t Published() const { return fPublished; }
    uint64_t Connects() const { return fConnects; }
    // Failed attempts and lost connections by reason label.
    const std::map<std::string, uint64_t> &Failures() const { return fFailures; }
    size_t InFlight() const;

signals:
    void Connected();
    // An attempt failed (connected false) or the connection was lost (connected true).
    void Failed(const TMqttFailure &failure, bool wasConnected);
    void MessageReceived(const QString &topic, const QByteArray &payload);

private:
    static void OnConnect(mosquitto *, void *self, int rc);
    static void OnLog(mosquitto *, void *self, int level, const char *text);
    static int OnVerifyPeer(int ok, x509_store_ctx_st *store);
    bool MakeTlsContext(std::string *error);
    void NetworkLoop();
    TMqttFailure DescribeFailure(int rc, int savedErrno, bool wasUp) const;
    static void OnPublish(mosquitto *, void *self, int mid);
    static void OnMessage(mosquitto *, void *self, const mosquitto_message *message);
    void Acknowledged(int mid);
    void HandleConnected();
    // What the network thread reported, for the object's thread.
    struct TNetworkEvent {
        enum { Connect, Failure, Message } Kind;
        int Code = 0;         // Failure: 1 when the connection had been up
        std::string Topic;    // Failure: the label
        std::string Payload;  // Failure: the text
    };
    void Report(TNetworkEvent event);
    void TakeEvents();

    TMqttSettings fSettings;
    mosquitto *fMosq = nullptr;
    ssl_ctx_st *fTlsContext = nullptr;
    bool fLoopRunning = false;
    std::thread fNetwork;
    std::atomic<bool> fStopping{false};
    std::mutex fSleepMutex;
    std::condition_variable fSleepWake;
    bool fConnected = false;  // the object's thread's view
    uint64_t fDropped = 0;
    uint64_t fPublished = 0;
    uint64_t fConnects = 0;
    std::map<std::string, uint64_t> fFailures;
    std::vector<std::string> fSubscriptions;

    // Shared with the network thread.
    mutable std::mutex fFlightMutex;
    std::map<int, size_t> fInFlight;  // message id -> bytes
    size_t fInFlightBytes = 0;
    std::set<int> fEarlyAcks;  // acknowledged before Publish recorded them
    // The network thread's own view of the attempt under way.
    std::atomic<int> fConnack{-1};     // the broker's answer, -1 before it came
    std::atomic<int> fVerifyError{0};  // the first certificate check that failed (X509_V_ERR_*)
    mutable std::mutex fLogMutex;
    std::string fLastLibraryError;  // the library's last error log line
    std::mutex fEventsMutex;
    std::vector<TNetworkEvent> fEvents;
    TThreadWakeup fWakeup;
};
