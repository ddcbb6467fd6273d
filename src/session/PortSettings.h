#pragma once
// The settings a serial port is opened with, and the timing of the module session:
// the read-parameters step after a connect and the rates' one-second window.

#include <QString>

#include <cstdint>

// Timer3 fires this long after a successful connect; it then waits
// AfterConnectDelayMs with the message loop running and runs the read-parameters
// action, so the module is asked about 300 ms after the port opened.
inline constexpr int Timer3IntervalMs = 100;
inline constexpr int AfterConnectDelayMs = 200;
// Timer2: the rates of panel 5 are counts within one second.
inline constexpr int Timer2IntervalMs = 1000;

// How long bytes may gather in the driver between reads so that a frame (some
// 1.9 kB, ten bits a byte on the line) is read in a piece or two rather than as each
// small piece lands: its time on the line at `baud`, at most 40 ms. The read
// interval bounds it too, so a chunk still ends when the line falls silent.
inline uint32_t FrameGatherLimitUs(uint32_t baud) {
    const uint64_t lineBytesPerSecond = baud < 10 ? 1 : baud / 10;
    const uint64_t us = 1900 * uint64_t{1000000} / lineBytesPerSecond;
    return static_cast<uint32_t>(us < 40000 ? us : 40000);
}

struct TPortSettings {
    QString CommName;       // "//./" + the port's name
    uint32_t BaudRate = 0;  // line speed
    int ByteSize = 8;       // data bits
    char Parity = 'N';      // none
    bool ParityCheck = true;
    int StopBits = 1;
    uint32_t ReadIntervalTimeout = 0;  // ms
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadGatherLimitUs = 2000;  // bytes gather this long after a read (at most the interval)
    bool Inx_XonXoffFlow = false;
    bool Outx_XonXoffFlow = false;
};
