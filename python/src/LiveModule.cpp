/*
 * Runs each Python-side live module on one event-loop thread that every module shares, and hands
 * its frames and parameter blocks to caller threads. TLoop owns that thread and runs closures on
 * it synchronously, passing exceptions back to the caller. TLiveModule builds its TLiveParts
 * there, and the Qt signal handlers fill a mutex-guarded queue and state under fMutex, waking
 * waiters through fChanged. Callers then poll NextFrame or WaitParameters in slices of at most 100
 * ms, and Close or ShutDownLiveLoop tear the parts down on the loop thread.
 */
#include "LiveModule.h"

#include "pipeline/MLX90640.h"
#include "protocol/Commands.h"
#include "session/LiveFeed.h"
#include "session/LiveUrlPort.h"
#include "session/ModuleSession.h"
#include "timing/QueuedCall.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

namespace {

// The event loop the package's module sessions live on. Without a Qt application in
// the process the loop thread makes one of its own; with one (a Qt program embedding
// Python) it is a QThread of that application.
class TLoop {
public:
    // The first call creates the loop and starts its thread; later calls return the same object
    // even after Quit.
    static TLoop &Get() {
        static TLoop *loop = Made(new TLoop);  // ended by ShutDownLiveLoop, never destroyed
        return *loop;
    }
    // Lets ShutDownLiveLoop ask without creating a loop just to stop it.
    static bool Exists() { return gMade.load(); }

    // Runs `fn` on the loop thread and waits for it; its exception comes back here.
    void Call(const std::function<void()> &fn) {
        std::exception_ptr failure;
        const auto run = [&] {
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        };
        {
            std::lock_guard<std::mutex> lock(fMutex);
            if (!fContext)
                throw std::runtime_error("the module event loop has ended");
        }
        // A blocking queued call from the loop's own thread would wait on itself, so such calls
        // run inline.
        if (QThread::currentThread() == fContext->thread())
            run();
        else
            QMetaObject::invokeMethod(fContext, run, Qt::BlockingQueuedConnection);
        // Rethrowing here makes a loop-side failure, such as TPyPortError from the constructor's
        // closure, surface in the calling thread.
        if (failure)
            std::rethrow_exception(failure);
    }

    bool Running() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fContext != nullptr;
    }

    void Quit() {
        QObject *context = nullptr;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            context = fContext;
        }
        if (!context)
            return;
        // The context is deleted on its own thread before that thread is stopped. fContext is
        // cleared so later Call and Running see the loop as ended.
        if (fQThread) {
            QMetaObject::invokeMethod(
                context, [context] { delete context; }, Qt::BlockingQueuedConnection);
            {
                std::lock_guard<std::mutex> lock(fMutex);
                fContext = nullptr;
            }
            fQThread->quit();
            fQThread->wait();
            return;
        }
        // In the own-thread case the thread clears fContext itself once app.exec returns.
        PostQueuedCall(context, [] { QCoreApplication::quit(); });
        if (fThread.joinable())
            fThread.join();
    }

private:
    TLoop() {
        if (QCoreApplication::instance()) {
            fQThread = new QThread;
            fQThread->setObjectName(QStringLiteral("korvale-python"));
            fQThread->start();
            auto *context = new QObject;
            context->moveToThread(fQThread);
            fContext = context;
            return;
        }
        // The lock is held while the thread starts, so the thread's store of fContext waits until
        // wait below releases the mutex; the predicate covers any wakeup that comes early.
        std::unique_lock<std::mutex> lock(fMutex);
        fThread = std::thread([this] {
            // These are static because QCoreApplication keeps the argc and argv it is given for as
            // long as it lives.
            static int argc = 1;
            static char name[] = "korvale";
            static char *argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            // The context lives on this thread's stack, so it ends when exec returns.
            QObject context;
            {
                std::lock_guard<std::mutex> ready(fMutex);
                fContext = &context;
            }
            fReady.notify_all();
            app.exec();
            std::lock_guard<std::mutex> ended(fMutex);
            fContext = nullptr;
        });
        fReady.wait(lock, [this] { return fContext != nullptr; });
    }

    static TLoop *Made(TLoop *loop) {
        gMade.store(true);
        return loop;
    }
    static inline std::atomic<bool> gMade{false};
    std::mutex fMutex;
    std::condition_variable fReady;
    QObject *fContext = nullptr;
    std::thread fThread;
    QThread *fQThread = nullptr;
};

// The permission hint is appended only for EACCES or EPERM; any other errno gives just "port:
// reason".
std::string OpenFailureText(const std::string &port, const TPortOpenFailure &failure) {
    std::string text = port + ": " + failure.Reason.toStdString();
    if (failure.Errno == EACCES || failure.Errno == EPERM)
        text += "; add your user to the dialout group (sudo usermod -aG dialout $USER), then log out and in "
                "again";
    return text;
}

}  // namespace

// The parts of a session, made, used and destroyed on the loop thread.
struct TLiveParts {
    std::unique_ptr<TMLX90640> Image;
    std::unique_ptr<TModuleSession> Session;
    std::unique_ptr<TLiveFeed> Feed;
    std::unique_ptr<QTimer> Ask;
    // 0 means the next timeout asks for calibration, and 1 means it asks for the parameter block.
    int AskStep = 0;

    ~TLiveParts() {
        // The feed and the session go before the image object the session's workers feed.
        Ask.reset();
        Feed.reset();
        if (Session)
            Session->ClosePort();
        Session.reset();
        Image.reset();
    }
    // As the window does after connecting: the calibration first, half a second later
    // the parameter block.
    void AskModule() {
        // Trace: the timer fires with step 0, calibration is requested, step becomes 1 and the
        // timer is restarted for 500 ms. When it fires again the parameter block is requested and
        // step returns to 0.
        if (AskStep == 0) {
            Session->SendBytes(ModuleActionCommand(MA_SendCalibration));
            AskStep = 1;
            Ask->start(500);
        } else {
            Session->SendBytes(ModuleActionCommand(MA_SendSysPars));
            AskStep = 0;
        }
    }
};

TLiveModule::TLiveModule(const std::string &port, uint32_t baud, TPyGrid grid, double emissivity, bool mirror)
    : fPort(port), fGrid(grid), fOpened(std::chrono::steady_clock::now()) {
    // Every part is made on the loop thread, and each connection uses its sender as context, so
    // the handlers run there too and reach shared state only under fMutex.
    TLoop::Get().Call([&] {
        // If the open below throws, this pointer is destroyed as the closure unwinds, which is
        // still on the loop thread, and fParts stays empty.
        auto parts = std::make_unique<TLiveParts>();
        parts->Image = std::make_unique<TMLX90640>();
        ApplyPyDisplaySettings(*parts->Image, emissivity, mirror);
        parts->Session = std::make_unique<TModuleSession>(*parts->Image);
        parts->Feed = std::make_unique<TLiveFeed>(*parts->Session, *parts->Image);
        parts->Ask = std::make_unique<QTimer>();
        parts->Ask->setSingleShot(true);
        TLiveParts *p = parts.get();
        TModuleSession *session = p->Session.get();
        QObject::connect(p->Ask.get(), &QTimer::timeout, p->Ask.get(), [p] { p->AskModule(); });
        QObject::connect(
            p->Feed.get(), &TLiveFeed::FrameReady, p->Feed.get(),
            [this, session](std::shared_ptr<const TMLX90640Published> frame) {
                if (!frame)
                    return;
                // Timestamps count seconds from construction.
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - fOpened).count();
                std::lock_guard<std::mutex> lock(fMutex);
                if (auto block = session->ModuleParameters())
                    fParameters = block;
                fQueue.push_back({std::move(frame), seconds});
                // The queue holds at most 64 frames. A 65th pushes out the oldest and counts it in
                // fDropped.
                if (fQueue.size() > 64) {
                    fQueue.pop_front();
                    ++fDropped;
                }
                fChanged.notify_all();
            });
        QObject::connect(p->Feed.get(), &TLiveFeed::ModuleStateChanged, p->Feed.get(),
                         [this](bool, bool calibration) {
                             std::lock_guard<std::mutex> lock(fMutex);
                             fCalibration = calibration;
                         });
        QObject::connect(session, &TModuleSession::SysParsReceived, session, [this](const TUINT16s &words) {
            std::lock_guard<std::mutex> lock(fMutex);
            if (auto block = DecodeSysParsBlock(words)) {
                fParameters = block;
                ++fParameterBlocks;
                fChanged.notify_all();
            }
        });
        QObject::connect(session, &TModuleSession::LinkLost, session, [this, session] {
            const QString why = session->LinkLostReason();
            std::lock_guard<std::mutex> lock(fMutex);
            // An empty reason from the session is replaced with a default message that names the
            // port.
            fLost = why.isEmpty() ? fPort + ": the module went away (its device hung up)" : why.toStdString();
            fChanged.notify_all();
        });
        // A module that restarts announces itself and wants asking again.
        QObject::connect(session, &TModuleSession::TypeReplyReceived, session, [p] {
            p->AskStep = 0;
            p->Ask->start(300);
        });
        TPortSettings settings;
        // The user-supplied name is given a "//./" prefix for the port setting, while the
        // unprefixed name is passed separately to OpenPort.
        settings.CommName = QStringLiteral("//./") + QString::fromStdString(port);
        settings.BaudRate = baud;
        settings.ReadIntervalTimeout = 5;
        const TPortOpenFailure failure = session->OpenPort(settings, QString::fromStdString(port));
        if (failure.IsFailure())
            throw TPyPortError(OpenFailureText(port, failure));
        // A stream from a service begins with the calibration and parameters: nothing
        // to ask (and nothing may be sent).
        if (!IsLiveUrlPortName(QString::fromStdString(port))) {
            p->AskStep = 0;
            p->Ask->start(300);
        }
        // fParts is set only after the open succeeded.
        fParts = std::move(parts);
    });
}

TLiveModule::~TLiveModule() {
    Close();
}

void TLiveModule::Close() {
    {
        std::lock_guard<std::mutex> lock(fMutex);
        // Only the first call gets past this point, and the notify ends any NextFrame or
        // WaitParameters already waiting.
        if (fClosed)
            return;
        fClosed = true;
        fChanged.notify_all();
    }
    // The parts are reset on the loop thread while it runs.
    if (fParts && TLoop::Get().Running())
        TLoop::Get().Call([this] { fParts.reset(); });
    fParts.release();  // the loop has ended: its objects are gone with it
}

bool TLiveModule::Closed() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fClosed;
}

TLiveModule::TWait TLiveModule::NextFrame(std::chrono::milliseconds timeout,
                                          const std::function<bool()> &interrupted, TPyFrame &out) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    TQueued taken;
    {
        std::unique_lock<std::mutex> lock(fMutex);
        for (;;) {
            // Closed is checked before the queue and the queue before loss, so frames that arrived
            // before the module went away are still handed out.
            if (fClosed)
                return TWait::Closed;
            if (!fQueue.empty())
                break;
            if (!fLost.empty())
                return TWait::Lost;
            const auto now = std::chrono::steady_clock::now();
            if (now >= until)
                return TWait::Timeout;
            // Each wait lasts at most 100 ms. For a 250 ms timeout with no frame, it waits 100,
            // 100 and then 50 ms before returning Timeout.
            fChanged.wait_until(lock, std::min(until, now + std::chrono::milliseconds(100)));
            if (fQueue.empty() && interrupted) {
                // interrupted runs without fMutex held, so loop-side handlers are not blocked
                // while it takes Python's lock.
                lock.unlock();
                const bool stop = interrupted();
                lock.lock();
                if (stop)
                    return TWait::Interrupted;
            }
        }
        taken = std::move(fQueue.front());
        fQueue.pop_front();
        // Indexes count frames handed out, not frames received, so dropped frames leave no gaps.
        out.Index = fNextIndex++;
    }
    // The conversion runs outside the lock, on a frame that the queue no longer holds.
    FillFrameValues(*taken.Frame, fGrid, out);
    out.TimeSeconds = taken.Seconds;
    return TWait::Frame;
}

std::string TLiveModule::LostReason() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fLost;
}

std::optional<TSysParsBlock> TLiveModule::Parameters() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fParameters;
}

bool TLiveModule::CalibrationReceived() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fCalibration;
}

uint64_t TLiveModule::ParameterBlocks() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fParameterBlocks;
}

TLiveModule::TWait TLiveModule::WaitParameters(uint64_t seen, std::chrono::milliseconds timeout,
                                               const std::function<bool()> &interrupted) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(fMutex);
    for (;;) {
        if (fClosed)
            return TWait::Closed;
        // Frame here means a new parameter block has come since `seen`.
        if (fParameterBlocks != seen)
            return TWait::Frame;
        if (!fLost.empty())
            return TWait::Lost;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return TWait::Timeout;
        fChanged.wait_until(lock, std::min(until, now + std::chrono::milliseconds(100)));
        // Unlike NextFrame, the callback is asked after every wake, even when the count has just
        // changed.
        if (interrupted) {
            lock.unlock();
            const bool stop = interrupted();
            lock.lock();
            if (stop)
                return TWait::Interrupted;
        }
    }
}

uint64_t TLiveModule::SetParameter(int parameter, int64_t value) {
    // The count is read before sending, so a reply that arrives quickly still raises the count
    // above `seen` for WaitParameters.
    const uint64_t seen = ParameterBlocks();
    Send(SetParCommand(parameter, value) + ModuleActionCommand(MA_SendSysPars));
    return seen;
}

void TLiveModule::Send(const std::string &bytes) {
    // Ports named as live URLs refuse every send before any state is checked; the message shows
    // the name only up to the first '?'.
    if (IsLiveUrlPortName(QString::fromStdString(fPort)))
        throw TPyPortError("Not sent: the module is watched over the network (" +
                           fPort.substr(0, fPort.find('?')) + "), where nothing may change it");
    {
        std::lock_guard<std::mutex> lock(fMutex);
        if (fClosed)
            throw TPyModuleLost(fPort + ": the module is closed");
        if (!fLost.empty())
            throw TPyModuleLost(fLost);
    }
    TLoop::Get().Call([&] {
        // fParts is empty if Close reset it between the check above and this closure.
        if (fParts)
            fParts->Session->SendBytes(bytes);
    });
}

uint64_t TLiveModule::Dropped() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fDropped;
}

void ShutDownLiveLoop() {
    // Quit returns at once if the loop has already ended.
    if (TLoop::Exists())
        TLoop::Get().Quit();
}
