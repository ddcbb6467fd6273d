#pragma once
// Programs the end-to-end test starts and stops (the broker, virtual modules, the
// service), and an MQTT client that records what it sees. Every wait is bounded.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

// A child process with its output in a file.
class TChildProcess {
public:
    TChildProcess() = default;
    ~TChildProcess();  // kills it (SIGKILL) when still running
    TChildProcess(const TChildProcess &) = delete;
    TChildProcess &operator=(const TChildProcess &) = delete;

    // `environment`: NAME=VALUE settings added to the child's environment.
    bool Start(const std::vector<std::string> &argv, const std::string &outputFile,
               const std::vector<std::string> &environment = {});
    void Signal(int signal);
    // Waits for the exit; true with its status (or 128 + signal), false on time-out.
    bool Wait(std::chrono::milliseconds timeout, int *status = nullptr);
    bool Running() const { return fPid > 0; }
    int Pid() const { return fPid; }

private:
    int fPid = -1;
};

// Runs a program to its end (at most `timeout`), its standard output and error in *output.
int RunProgram(const std::vector<std::string> &argv, std::string *output, std::chrono::milliseconds timeout);

// An MQTT client subscribed to everything; keeps every message in order of arrival
// and subscribes again after a reconnect.
class TMqttRecorder {
public:
    explicit TMqttRecorder(int port);
    ~TMqttRecorder();

    struct TMessage {
        std::string Topic;
        std::string Payload;
        bool Retained = false;
    };
    // Waits for a message on `topic` (recorded since `from`, an index into the
    // history) whose payload satisfies `accept`; returns it, or nullptr on time-out.
    bool WaitFor(const std::string &topic, const std::function<bool(const std::string &)> &accept,
                 std::chrono::milliseconds timeout, std::string *payload = nullptr, size_t from = 0);
    bool WaitForPayload(const std::string &topic, const std::string &payload,
                        std::chrono::milliseconds timeout, size_t from = 0) {
        return WaitFor(
            topic, [&](const std::string &p) { return p == payload; }, timeout, nullptr, from);
    }
    // Publishes (QoS 1); false when the client could not queue it.
    bool Publish(const std::string &topic, const std::string &payload);
    size_t Count() const;
    int Connects() const;

private:
    static void OnConnect(mosquitto *, void *self, int rc);
    static void OnMessage(mosquitto *, void *self, const struct mosquitto_message *message);

    mosquitto *fMosq = nullptr;
    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<TMessage> fMessages;
    int fConnects = 0;
};
