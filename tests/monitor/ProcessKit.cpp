#include "monitor/ProcessKit.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <mosquitto.h>
#include <sys/wait.h>
#include <unistd.h>

// A child that is still running is killed and reaped here, so none outlives the object; after Wait
// reaps it, fPid is -1 and this does nothing.
TChildProcess::~TChildProcess() {
    if (fPid > 0) {
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
    }
}

bool TChildProcess::Start(const std::vector<std::string> &argv, const std::string &outputFile,
                          const std::vector<std::string> &environment) {
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // The file is opened before fork so the child inherits it. dup2 clears close-on-exec on
    // descriptors 1 and 2, so only the original descriptor closes at exec. If open fails, the
    // child keeps the parent's stdout and stderr.
    const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        for (const std::string &setting : environment)
            putenv(const_cast<char *>(setting.c_str()));
        execv(args[0], args.data());
        // This is reached only when execv fails; _exit skips the atexit handlers and stream
        // flushes the child copied from the parent.
        _exit(127);
    }
    if (out >= 0)
        close(out);
    fPid = pid;
    return true;
}

void TChildProcess::Signal(int signal) {
    if (fPid > 0)
        kill(fPid, signal);
}

bool TChildProcess::Wait(std::chrono::milliseconds timeout, int *status) {
    if (fPid <= 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int s = 0;
        const pid_t r = waitpid(fPid, &s, WNOHANG);
        if (r == fPid) {
            fPid = -1;
            if (status)
                *status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int RunProgram(const std::vector<std::string> &argv, std::string *output, std::chrono::milliseconds timeout) {
    char name[] = "/tmp/korvale-run-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    TChildProcess child;
    if (!child.Start(argv, name))
        return -1;
    int status = -1;
    // On timeout the child is killed and reaped for up to two seconds, and the result is -2. A
    // result of -1 means the start failed.
    if (!child.Wait(timeout, &status)) {
        child.Signal(SIGKILL);
        child.Wait(std::chrono::seconds(2));
        status = -2;
    }
    if (output) {
        std::ifstream in(name);
        std::ostringstream text;
        text << in.rdbuf();
        *output = text.str();
    }
    unlink(name);
    return status;
}

TMqttRecorder::TMqttRecorder(int port) {
    mosquitto_lib_init();
    fMosq = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(fMosq, &TMqttRecorder::OnConnect);
    mosquitto_message_callback_set(fMosq, &TMqttRecorder::OnMessage);
    mosquitto_reconnect_delay_set(fMosq, 1, 1, false);
    mosquitto_connect_async(fMosq, "127.0.0.1", port, 10);
    mosquitto_loop_start(fMosq);
}

TMqttRecorder::~TMqttRecorder() {
    mosquitto_disconnect(fMosq);
    mosquitto_loop_stop(fMosq, false);
    mosquitto_destroy(fMosq);
}

void TMqttRecorder::OnConnect(mosquitto *m, void *self, int rc) {
    if (rc != 0)
        return;
    // Subscribing here renews the subscription after every reconnect.
    mosquitto_subscribe(m, nullptr, "#", 1);
    auto *r = static_cast<TMqttRecorder *>(self);
    std::lock_guard<std::mutex> lock(r->fMutex);
    ++r->fConnects;
}

void TMqttRecorder::OnMessage(mosquitto *, void *self, const mosquitto_message *message) {
    auto *r = static_cast<TMqttRecorder *>(self);
    {
        std::lock_guard<std::mutex> lock(r->fMutex);
        r->fMessages.push_back(
            {message->topic,
             std::string(static_cast<const char *>(message->payload), size_t(message->payloadlen)),
             message->retain});
    }
    // Waiters are notified after the lock is released, so they can take it at once.
    r->fChanged.notify_all();
}

bool TMqttRecorder::WaitFor(const std::string &topic, const std::function<bool(const std::string &)> &accept,
                            std::chrono::milliseconds timeout, std::string *payload, size_t from) {
    std::unique_lock<std::mutex> lock(fMutex);
    // checked survives wakeups, so each message is tested only once. The result is false if the
    // timeout passes with no match.
    size_t checked = from;
    return fChanged.wait_for(lock, timeout, [&] {
        for (; checked < fMessages.size(); ++checked)
            if (fMessages[checked].Topic == topic && accept(fMessages[checked].Payload)) {
                if (payload)
                    *payload = fMessages[checked].Payload;
                return true;
            }
        return false;
    });
}

bool TMqttRecorder::Publish(const std::string &topic, const std::string &payload) {
    // The message is sent with QoS 1 and is not retained.
    return mosquitto_publish(fMosq, nullptr, topic.c_str(), int(payload.size()), payload.data(), 1, false) ==
           MOSQ_ERR_SUCCESS;
}

size_t TMqttRecorder::Count() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fMessages.size();
}

int TMqttRecorder::Connects() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fConnects;
}
