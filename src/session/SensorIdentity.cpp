/*
 * Names a sensor by hashing its first 832 calibration words, low byte first, with SHA-256, and
 * keeping the 16 hex digits of the digest's first 8 bytes; any words past 832 are ignored.
 */
#include "session/SensorIdentity.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {
constexpr size_t kCalibrationWords = 832;
}

QString SensorIdentity(const std::vector<uint16_t> &calibrationWords) {
    if (calibrationWords.size() < kCalibrationWords)
        return QString();
    const auto end = calibrationWords.begin() + kCalibrationWords;
    if (std::all_of(calibrationWords.begin(), end, [](uint16_t w) { return w == 0; }))
        return QString();
    QByteArray bytes;
    bytes.reserve(int(kCalibrationWords * 2));
    // Word 0x1234 gives the bytes 34 12 whatever the host's byte order, so the name is the same on
    // every machine.
    for (auto it = calibrationWords.begin(); it != end; ++it) {
        bytes.append(char(*it & 0xFF));
        bytes.append(char(*it >> 8));
    }
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}
