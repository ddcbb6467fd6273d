/*
 * Wraps one libmosquitto client for a Qt object. Start configures it with this object as user data
 * and launches the library's network thread. Callbacks on that thread either settle in-flight
 * bookkeeping under fFlightMutex or queue a TNetworkEvent and wake the object's thread, where
 * TakeEvents turns it into state changes and signals. Publish runs on the object's thread, bounds
 * what is in flight and records message ids. Because an acknowledgement can beat that record,
 * fEarlyAcks pairs them up.
 */
#include "monitor/MqttClient.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include <mosquitto.h>
#include <mqtt_protocol.h>

namespace {

// Shared by every client in the process, so the library is initialised once however many clients
// exist.
std::once_flag gLibraryInit;

}  // namespace

TMqttClient::TMqttClient(TMqttSettings settings, QObject *parent)
    : QObject(parent), fSettings(std::move(settings)) {
    std::call_once(gLibraryInit, [] { mosquitto_lib_init(); });
    connect(&fWakeup, &TThreadWakeup::Woken, this, &TMqttClient::TakeEvents);
}

// Disconnects without waiting for in-flight messages. The network thread is stopped before destroy
// because it still uses fMosq.
TMqttClient::~TMqttClient() {
    if (fMosq) {
        if (fLoopRunning) {
            mosquitto_disconnect(fMosq);
            mosquitto_loop_stop(fMosq, false);
        }
        mosquitto_destroy(fMosq);
    }
}

// Takes only the first line and strips trailing CR and LF, so a CRLF file yields the bare
// password. An empty file gives an empty password and true.
bool TMqttClient::ReadPasswordFile(const std::string &path, std::string &password, std::string *error) {
    std::ifstream in(path);
    if (!in) {
        if (error)
            *error = "cannot read the password file " + path;
        return false;
    }
    std::getline(in, password);
    while (!password.empty() && (password.back() == '\r' || password.back() == '\n'))
        password.pop_back();
    return true;
}

bool TMqttClient::Start(std::string *error) {
    const auto fail = [&](const std::string &what, int rc) {
        if (error)
            *error = what + ": " + mosquitto_strerror(rc);
        return false;
    };
    // A null id lets the library generate one. Clean session is on, and this object becomes the
    // user data that the static callbacks cast back.
    fMosq = mosquitto_new(fSettings.ClientId.empty() ? nullptr : fSettings.ClientId.c_str(), true, this);
    if (!fMosq) {
        if (error)
            *error = "cannot make an MQTT client";
        return false;
    }
    mosquitto_int_option(fMosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_callback_set(fMosq, &TMqttClient::OnConnect);
    mosquitto_disconnect_callback_set(fMosq, &TMqttClient::OnDisconnect);
    mosquitto_publish_callback_set(fMosq, &TMqttClient::OnPublish);
    mosquitto_message_callback_set(fMosq, &TMqttClient::OnMessage);
    // Automatic reconnect starts at 1 s and backs off exponentially to at most 30 s.
    mosquitto_reconnect_delay_set(fMosq, 1, 30, true);
    int rc = MOSQ_ERR_SUCCESS;
    if (!fSettings.Username.empty() &&
        (rc = mosquitto_username_pw_set(fMosq, fSettings.Username.c_str(),
                                        fSettings.Password.empty() ? nullptr : fSettings.Password.c_str())) !=
            MOSQ_ERR_SUCCESS)
        return fail("MQTT user name", rc);
    if (fSettings.Tls &&
        (rc = mosquitto_tls_set(fMosq, fSettings.CaFile.empty() ? nullptr : fSettings.CaFile.c_str(),
                                fSettings.CaFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr,
                                nullptr)) != MOSQ_ERR_SUCCESS)
        return fail("MQTT TLS (ca_file " + fSettings.CaFile + ")", rc);
    if (!fSettings.WillTopic.empty() &&
        (rc = mosquitto_will_set(fMosq, fSettings.WillTopic.c_str(), int(fSettings.WillPayload.size()),
                                 fSettings.WillPayload.data(), 1, true)) != MOSQ_ERR_SUCCESS)
        return fail("MQTT last will", rc);
    // A broker that is not there yet is no failure: the network thread keeps trying.
    mosquitto_connect_async(fMosq, fSettings.Host.c_str(), fSettings.Port, fSettings.KeepAliveSeconds);
    if ((rc = mosquitto_loop_start(fMosq)) != MOSQ_ERR_SUCCESS)
        return fail("MQTT network thread", rc);
    // Set only once the thread is running; Stop and the destructor test it before touching the
    // loop.
    fLoopRunning = true;
    return true;
}

size_t TMqttClient::InFlight() const {
    std::lock_guard<std::mutex> lock(fFlightMutex);
    return fInFlight.size();
}

bool TMqttClient::Publish(const std::string &topic, const QByteArray &payload, int qos, bool retain) {
    // fConnected is the object's-thread view set by TakeEvents, so a message can still be refused
    // just after the broker came back.
    if (!fMosq || !fConnected) {
        ++fDropped;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(fFlightMutex);
        // Checked before sending. For example, with 8 MiB as the byte limit and 7.5 MiB in flight,
        // a 1 MiB payload is dropped.
        if (fInFlight.size() >= fSettings.MaxInFlight ||
            fInFlightBytes + size_t(payload.size()) > fSettings.MaxInFlightBytes) {
            ++fDropped;
            return false;
        }
    }
    int mid = 0;
    // Sent outside the lock, because the network thread may need fFlightMutex for an
    // acknowledgement of this very message.
    const int rc =
        mosquitto_publish(fMosq, &mid, topic.c_str(), int(payload.size()), payload.constData(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        ++fDropped;
        return false;
    }
    ++fPublished;
    std::lock_guard<std::mutex> lock(fFlightMutex);
    // If the acknowledgement already arrived, the id is consumed from fEarlyAcks and nothing is
    // recorded as in flight.
    if (fEarlyAcks.erase(mid) == 0) {
        fInFlight[mid] = size_t(payload.size());
        fInFlightBytes += size_t(payload.size());
    }
    return true;
}

void TMqttClient::Subscribe(const std::string &topic) {
    // Kept even while disconnected and re-sent at every connect. Subscriptions are at QoS 0, and
    // adding a topic twice subscribes it twice.
    fSubscriptions.push_back(topic);
    if (fMosq && fConnected)
        mosquitto_subscribe(fMosq, nullptr, topic.c_str(), 0);
}

void TMqttClient::Stop(int timeoutMs) {
    if (!fMosq || !fLoopRunning)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls every 5 ms until nothing is in flight or the deadline passes, then disconnects
    // regardless.
    while (fConnected && InFlight() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    mosquitto_disconnect(fMosq);
    mosquitto_loop_stop(fMosq, false);
    fLoopRunning = false;
    fConnected = false;
}

// Runs on the network thread.
void TMqttClient::Acknowledged(int mid) {
    std::lock_guard<std::mutex> lock(fFlightMutex);
    const auto it = fInFlight.find(mid);
    if (it == fInFlight.end()) {
        // Publish has not recorded it yet; a stale id from before a reconnect stays
        // here until the set is cleared at the next connect.
        if (fEarlyAcks.size() < 4096)
            fEarlyAcks.insert(mid);
        return;
    }
    fInFlightBytes -= it->second;
    fInFlight.erase(it);
}

void TMqttClient::HandleConnected() {
    {
        // Whatever was in flight on the old connection is the library's to resend or forget.
        std::lock_guard<std::mutex> lock(fFlightMutex);
        fInFlight.clear();
        fInFlightBytes = 0;
        fEarlyAcks.clear();
    }
    fConnected = true;
    ++fConnects;
    // The broker is asked again for every remembered topic on each new connection.
    for (const std::string &topic : fSubscriptions)
        mosquitto_subscribe(fMosq, nullptr, topic.c_str(), 0);
    emit Connected();
}

void TMqttClient::Report(TNetworkEvent event) {
    {
        std::lock_guard<std::mutex> lock(fEventsMutex);
        fEvents.push_back(std::move(event));
    }
    // Woken after the lock is released, so the object's thread never waits on it for long.
    fWakeup.Wake();
}

void TMqttClient::TakeEvents() {
    std::vector<TNetworkEvent> events;
    {
        std::lock_guard<std::mutex> lock(fEventsMutex);
        // Swapped under the lock and handled outside it, so handlers can publish. Events run in
        // arrival order.
        events.swap(fEvents);
    }
    for (TNetworkEvent &e : events) {
        switch (e.Kind) {
        case TNetworkEvent::Connect:
            // A non-zero code is a refused connection. It is ignored here while the library keeps
            // retrying.
            if (e.Code == 0)
                HandleConnected();
            break;
        case TNetworkEvent::Disconnect:
            // Disconnected is emitted only on a change from connected.
            if (fConnected) {
                fConnected = false;
                emit Disconnected(e.Code);
            }
            break;
        case TNetworkEvent::Message:
            emit MessageReceived(QString::fromStdString(e.Topic), QByteArray::fromStdString(e.Payload));
            break;
        }
    }
}

// self is the pointer given to mosquitto_new.
void TMqttClient::OnConnect(mosquitto *, void *self, int rc) {
    static_cast<TMqttClient *>(self)->Report({TNetworkEvent::Connect, rc, {}, {}});
}

void TMqttClient::OnDisconnect(mosquitto *, void *self, int rc) {
    static_cast<TMqttClient *>(self)->Report({TNetworkEvent::Disconnect, rc, {}, {}});
}

void TMqttClient::OnPublish(mosquitto *, void *self, int mid) {
    static_cast<TMqttClient *>(self)->Acknowledged(mid);
}

void TMqttClient::OnMessage(mosquitto *, void *self, const mosquitto_message *message) {
    // The topic and payload are copied while the message is valid. A null topic becomes empty, and
    // a negative length becomes 0.
    static_cast<TMqttClient *>(self)->Report(
        {TNetworkEvent::Message, 0, message->topic ? message->topic : "",
         std::string(static_cast<const char *>(message->payload), size_t(std::max(0, message->payloadlen)))});
}
