/*
 * Sends one command line: it emits Sending, pauses with the event loop running, queues the line's
 * bytes on the session, then emits Sent.
 */
#include "ui/device/CommandSender.h"

#include "protocol/Commands.h"
#include "session/ModuleSession.h"
#include "timing/Delay.h"

namespace {

// Pause, with the message loop running, before a command is queued.
constexpr int CommSendDelayMs = 10;

}  // namespace

TCommandSender::TCommandSender(TModuleSession &session, QObject *parent)
    : QObject(parent), fSession(session) {
    setObjectName(QStringLiteral("CommandSender"));
}

void TCommandSender::Send(const QString &line) {
    emit Sending(line);
    Delay(CommSendDelayMs);
    // The QString's UTF-16 units are handed over as a char16_t view of its length.
    fSession.SendBytes(CommandBytes(
        std::u16string_view(reinterpret_cast<const char16_t *>(line.utf16()), size_t(line.size()))));
    emit Sent(fSession.TXByteCount());
}
