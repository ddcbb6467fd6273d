#include "session/LiveUrlPort.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

bool IsLiveUrlPortName(const QString &portText) {
    return IsCaptureUrl(portText.toStdString());
}

TLiveUrlPort::~TLiveUrlPort() {
    Stop();
}

QString TLiveUrlPort::Start(const QString &url, QString *error) {
    Stop();
    const auto fail = [&](const std::string &why) {
        if (error)
            *error = QString::fromStdString(why);
        Stop();
        return QString();
    };
    TCaptureUrl parsed;
    std::string why;
    if (!ParseCaptureUrl(url.toStdString(), parsed, &why))
        return fail(why);
    const auto sysFail = [&](const std::string &what) { return fail(what + ": " + std::strerror(errno)); };
    fMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fMaster < 0)
        return sysFail("cannot open a pseudo-terminal");
    if (grantpt(fMaster) != 0 || unlockpt(fMaster) != 0)
        return sysFail("cannot unlock the pseudo-terminal");
    char name[128];
    if (ptsname_r(fMaster, name, sizeof name) != 0)
        return sysFail("cannot name the pseudo-terminal");
    fDevicePath = name;
    fShownUrl = QString::fromStdString(parsed.SchemeHostPort +
                                       parsed.PathAndQuery.substr(0, parsed.PathAndQuery.find('?')));
    termios tio{};
    if (tcgetattr(fMaster, &tio) != 0)
        return sysFail("cannot read the terminal settings");
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(fMaster, TCSANOW, &tio) != 0)
        return sysFail("cannot set raw mode");
    if (tcgetattr(fMaster, &fInitialLine) != 0)
        return sysFail("cannot read the terminal settings");
    // Open and close the device once: from then on the master side reports a hang-up
    // whenever no client has the device open.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0)
        return sysFail("cannot open " + fDevicePath);
    close(slave);

    fStop = false;
    fOpened = false;
    fChunks = 0;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fEndReason.clear();
        fAnswered = fAccepted = false;
        fAnswer.clear();
    }
    fFetch = std::make_unique<TLiveCaptureFetch>();
    fFetch->OnAnswer = [this](bool accepted, const std::string &reason) {
        std::lock_guard<std::mutex> lock(fMutex);
        fAnswered = true;
        fAccepted = accepted;
        fAnswer = reason;
        fAnswerCv.notify_all();
    };
    fThread = std::thread([this, u = url.toStdString()] { Run(u); });
    // The connection times out after 5 s; a service that takes the connection but
    // never answers is given up after 10 s, so the window is not held longer.
    std::unique_lock<std::mutex> lock(fMutex);
    fAnswerCv.wait_for(lock, std::chrono::seconds(10), [this] { return fAnswered; });
    if (!fAnswered || !fAccepted) {
        const std::string reason = !fAnswered ? "no answer from " + parsed.SchemeHostPort + " within 10 s"
                                   : fAnswer.empty() ? std::string("the service did not answer")
                                                     : fAnswer;
        lock.unlock();
        return fail(reason);
    }
    return DevicePath();
}

void TLiveUrlPort::Stop() {
    fStop = true;
    if (fFetch)
        fFetch->Stop();
    if (fThread.joinable())
        fThread.join();
    if (fMaster >= 0)
        close(fMaster);
    fMaster = -1;
    fFetch.reset();
}

void TLiveUrlPort::AwaitLineSettings() {
    // The serial component empties the device's input right after opening it and
    // then sets its line: bytes written before would be lost. Its settings showing
    // on the terminal mean the emptying is done (at most 500 ms are waited, for a
    // component that happens to set the terminal's settings as they were).
    for (int i = 0; i < 250 && !fStop.load(); ++i) {
        termios now{};
        if (tcgetattr(fMaster, &now) != 0)
            return;
        if (now.c_cflag != fInitialLine.c_cflag || now.c_iflag != fInitialLine.c_iflag ||
            now.c_lflag != fInitialLine.c_lflag || cfgetospeed(&now) != cfgetospeed(&fInitialLine))
            return;
        usleep(2000);
    }
}

QString TLiveUrlPort::EndReason() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return QString::fromStdString(fEndReason);
}

bool TLiveUrlPort::WriteAll(const uint8_t *data, size_t len) {
    while (len > 0) {
        if (fStop.load())
            return false;
        pollfd p{fMaster, POLLOUT, 0};
        const int n = poll(&p, 1, 100);
        if (n < 0 && errno != EINTR)
            return false;
        // Nothing goes out before the window has opened the device: bytes written
        // into a closed terminal would wait there for a reader that may never come.
        if (n <= 0 || (p.revents & (POLLHUP | POLLERR)) != 0) {
            if (fOpened)
                return false;  // the window closed its side
            usleep(2000);      // a hang-up is reported at once: wait for the window
            continue;
        }
        if (!fOpened) {
            fOpened = true;
            AwaitLineSettings();
            continue;
        }
        if ((p.revents & POLLOUT) == 0)
            continue;
        const ssize_t w = write(fMaster, data, len);
        if (w < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        data += w;
        len -= size_t(w);
    }
    return true;
}

void TLiveUrlPort::Run(std::string url) {
    bool writing = true;
    const std::string why = fFetch->Run(url, [&](uint64_t, const uint8_t *data, size_t len) {
        if (writing && !WriteAll(data, len)) {
            writing = false;
            fFetch->Stop();
            return;
        }
        ++fChunks;
    });
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fEndReason = why;
    }
    if (fStop.load())
        return;
    // The stream is gone: hang up, as a module unplugged from its serial line.
    // A moment first, for the window's component to read what was written last.
    for (int i = 0; i < 30 && !fStop.load(); ++i)
        usleep(10000);
    std::lock_guard<std::mutex> lock(fMutex);
    if (fMaster >= 0) {
        close(fMaster);
        fMaster = -1;
    }
}
