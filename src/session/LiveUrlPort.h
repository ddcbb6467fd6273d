#pragma once
// A module watched over the network: the port text is a monitoring service's
// http://HOST:PORT/modules/<module>/live.kvc[?token=T]. Like "SIM", the relay opens a
// pseudo-terminal and the window opens that device with its ordinary serial
// component; a thread downloads the capture, checks each record and writes each
// chunk's bytes to the terminal as it arrives, so everything downstream runs as with
// the module on a serial line. When the stream ends or the connection fails the relay
// hangs up the terminal: the window sees the lost link as for a serial port.
// Nothing is ever sent to the module this way (the session refuses commands).
//
// Threads: created, started and stopped on the owning thread; the download runs on a
// thread of its own.

#include "protocol/LiveCaptureUrl.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <termios.h>

// True when the port text is a stream address (http:// or https://).
bool IsLiveUrlPortName(const QString &portText);

class TLiveUrlPort {
public:
    TLiveUrlPort() = default;
    ~TLiveUrlPort();  // stops the relay
    TLiveUrlPort(const TLiveUrlPort &) = delete;
    TLiveUrlPort &operator=(const TLiveUrlPort &) = delete;

    // Connects to `url` and waits for the service's answer; returns the device path
    // to open, or an empty text with the reason (a bad address, connection refused, a
    // refused token, ...) in `error`. A relay that runs is stopped first.
    QString Start(const QString &url, QString *error);
    // Stops the download and removes the device; nothing happens when none runs.
    void Stop();

    bool IsRunning() const { return fThread.joinable(); }
    QString DevicePath() const { return QString::fromStdString(fDevicePath); }
    // The address without its token, for messages.
    QString Url() const { return fShownUrl; }
    // Why the stream ended ("" while it runs or after Stop).
    QString EndReason() const;
    uint64_t ChunksRelayed() const { return fChunks.load(); }

private:
    void Run(std::string url);
    // Writes all of `len` bytes to the terminal, waiting for room and for the window
    // to open its side; false when stopping.
    bool WriteAll(const uint8_t *data, size_t len);
    // Waits until the window's component has set up the device it opened.
    void AwaitLineSettings();

    std::thread fThread;
    std::unique_ptr<TLiveCaptureFetch> fFetch;  // of the running relay
    int fMaster = -1;
    std::string fDevicePath;
    QString fShownUrl;
    std::atomic<bool> fStop{false};
    termios fInitialLine{};  // the terminal's settings before the window opened it
    bool fOpened = false;    // the window has had its side open (relay thread)
    std::atomic<uint64_t> fChunks{0};
    mutable std::mutex fMutex;
    std::string fEndReason;
    // The service's answer, for Start.
    bool fAnswered = false;
    bool fAccepted = false;
    std::string fAnswer;
    std::condition_variable fAnswerCv;
};
