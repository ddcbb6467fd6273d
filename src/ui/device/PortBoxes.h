#pragma once
// The port settings the connect button applies, read from the three boxes of the
// port group.

#include "session/PortSettings.h"

#include <QString>

#include <cstdint>
#include <optional>

// The settings for the texts of cbb_Port, cbb_Baud and edt_ComTimeout. A speed or
// time-out that is not a number raises EConvertError; so does a speed below 1 or a
// negative time-out, which the port would otherwise take as huge unsigned values.
TPortSettings ConnectPortSettings(const QString &portText, const QString &baudText,
                                  const QString &timeoutText, int32_t languageNum);

// edt_ComTimeoutChange: the read interval time-out to apply, or std::nullopt when
// the box is empty, not a number or negative (ignored).
std::optional<uint32_t> ComTimeoutFromText(const QString &text);
