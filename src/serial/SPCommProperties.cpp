// Property setters of TComm: a changed line setting goes to the open port at once
// (port-state step), a changed read time-out reaches the reading thread at once.
#include "serial/PortLine.h"
#include "serial/ReadThread.h"
#include "serial/SPComm.h"

// Returns before touching the port when the value is unchanged, so repeating a setting costs no
// system call; otherwise it stores the value and, only while a port handle is held, reapplies the
// whole line state, not just the changed field.
template <typename T>
void TComm::SetLine(T &field, T value) {
    if (field == value)
        return;
    field = value;
    if (hCommFile >= 0)
        ApplyPortState();
}

// Writes every field of FLine to the open device, line settings first and then the modem lines; it
// needs a valid hCommFile, which SetLine checks before calling it.
void TComm::ApplyPortState() {
    ApplyPortLineSettings(hCommFile, FLine);
    ApplyPortModemLines(hCommFile, FLine);
}

// The field is an atomic shared with the reading thread. The thread is told of a change only while
// it exists; with the port closed only the stored value changes.
void TComm::SetReadSetting(std::atomic<uint32_t> &field, uint32_t value) {
    if (field.load() == value)
        return;
    field = value;
    if (ReadThread)
        ReadThread->SettingsChanged();
}

// Every line setter below goes through SetLine, so a call such as SetBaudRate(115200) while
// already at 115200 does nothing.
void TComm::SetBaudRate(uint32_t value) {
    SetLine(FLine.BaudRate, value);
}
void TComm::SetParityCheck(bool value) {
    SetLine(FLine.ParityCheck, value);
}
void TComm::SetOutx_CtsFlow(bool value) {
    SetLine(FLine.Outx_CtsFlow, value);
}
void TComm::SetOutx_DsrFlow(bool value) {
    SetLine(FLine.Outx_DsrFlow, value);
}
void TComm::SetDtrControl(TDtrControl value) {
    SetLine(FLine.DtrControl, value);
}
void TComm::SetDsrSensitivity(bool value) {
    SetLine(FLine.DsrSensitivity, value);
}
void TComm::SetTxContinueOnXoff(bool value) {
    SetLine(FLine.TxContinueOnXoff, value);
}
void TComm::SetOutx_XonXoffFlow(bool value) {
    SetLine(FLine.Outx_XonXoffFlow, value);
}
void TComm::SetInx_XonXoffFlow(bool value) {
    SetLine(FLine.Inx_XonXoffFlow, value);
}
void TComm::SetReplaceWhenParityError(bool value) {
    SetLine(FLine.ReplaceWhenParityError, value);
}
void TComm::SetRtsControl(TRtsControl value) {
    SetLine(FLine.RtsControl, value);
}
void TComm::SetXonLimit(uint16_t value) {
    SetLine(FLine.XonLimit, value);
}
void TComm::SetXoffLimit(uint16_t value) {
    SetLine(FLine.XoffLimit, value);
}
void TComm::SetByteSize(TByteSize value) {
    SetLine(FLine.ByteSize, value);
}
void TComm::SetParity(TParity value) {
    SetLine(FLine.Parity, value);
}
void TComm::SetStopBits(TStopBits value) {
    SetLine(FLine.StopBits, value);
}
void TComm::SetXonChar(char value) {
    SetLine(FLine.XonChar, value);
}
void TComm::SetXoffChar(char value) {
    SetLine(FLine.XoffChar, value);
}
void TComm::SetReplacedChar(char value) {
    SetLine(FLine.ReplacedChar, value);
}

// Null bytes are dropped by the reading thread, which reads the flag for every read.
void TComm::SetIgnoreNullChar(bool value) {
    // Skips SetLine: the value goes to both copies unconditionally and the port's line state is
    // never reapplied for it, since only the reading thread acts on it.
    FLine.IgnoreNullChar = value;
    FReadSettings->IgnoreNullChar = value;
}

// Getters read the shared atomics, so they show what the reading thread uses.
uint32_t TComm::GetReadIntervalTimeout() const {
    return FReadSettings->ReadIntervalTimeout.load();
}
void TComm::SetReadIntervalTimeout(uint32_t value) {
    SetReadSetting(FReadSettings->ReadIntervalTimeout, value);
}
uint32_t TComm::GetReadTotalTimeoutMultiplier() const {
    return FReadSettings->ReadTotalTimeoutMultiplier.load();
}
void TComm::SetReadTotalTimeoutMultiplier(uint32_t value) {
    SetReadSetting(FReadSettings->ReadTotalTimeoutMultiplier, value);
}
uint32_t TComm::GetReadTotalTimeoutConstant() const {
    return FReadSettings->ReadTotalTimeoutConstant.load();
}
void TComm::SetReadTotalTimeoutConstant(uint32_t value) {
    SetReadSetting(FReadSettings->ReadTotalTimeoutConstant, value);
}
uint32_t TComm::GetReadGatherLimitUs() const {
    return FReadSettings->GatherLimitUs.load();
}
void TComm::SetReadGatherLimitUs(uint32_t value) {
    SetReadSetting(FReadSettings->GatherLimitUs, value);
}
