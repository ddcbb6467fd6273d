#pragma once
// One MQTT connection through libmosquitto (MQTT 5), with its network thread
// (mosquitto_loop_start). The library reconnects by itself with a backoff of 1 s
// doubling up to 30 s. What the network thread reports (connected, lost, a message,
// a message sent) is handed to the object's own thread as queued calls; the count of
// messages in flight is shared under a mutex.
//
// Nothing queues without bound: a message is handed to the library only while the
// connection is up and fewer than MaxInFlight messages (MaxInFlightBytes bytes) are
// still on their way; otherwise it is dropped and counted. The owner republishes its
// retained state when the connection comes back.

#include "monitor/ThreadWakeup.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

struct TMqttSettings {
    std::string Host = "127.0.0.1";
    int Port = 1883;
    bool Tls = false;
    std::string CaFile;
    std::string Username;
    std::string Password;
    std::string ClientId;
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
    // cannot be made (bad settings, TLS files).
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
    size_t InFlight() const;

    // Reads a password file: its first line, without the line end.
    static bool ReadPasswordFile(const std::string &path, std::string &password, std::string *error);

signals:
    void Connected();
    void Disconnected(int reason);
    void MessageReceived(const QString &topic, const QByteArray &payload);

private:
    static void OnConnect(mosquitto *, void *self, int rc);
    static void OnDisconnect(mosquitto *, void *self, int rc);
    static void OnPublish(mosquitto *, void *self, int mid);
    static void OnMessage(mosquitto *, void *self, const mosquitto_message *message);
    void Acknowledged(int mid);
    void HandleConnected();
    // What the network thread reported, for the object's thread.
    struct TNetworkEvent {
        enum { Connect, Disconnect, Message } Kind;
        int Code = 0;
        std::string Topic;
        std::string Payload;
    };
    void Report(TNetworkEvent event);
    void TakeEvents();

    TMqttSettings fSettings;
    mosquitto *fMosq = nullptr;
    bool fLoopRunning = false;
    bool fConnected = false;  // the object's thread's view
    uint64_t fDropped = 0;
    uint64_t fPublished = 0;
    uint64_t fConnects = 0;
    std::vector<std::string> fSubscriptions;

    // Shared with the network thread.
    mutable std::mutex fFlightMutex;
    std::map<int, size_t> fInFlight;  // message id -> bytes
    size_t fInFlightBytes = 0;
    std::set<int> fEarlyAcks;  // acknowledged before Publish recorded them
    std::mutex fEventsMutex;
    std::vector<TNetworkEvent> fEvents;
    TThreadWakeup fWakeup;
};
