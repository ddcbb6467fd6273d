/*
 * Turns the port group's box texts into the settings a connect applies, throwing on a bad speed or
 * time-out, and reads the time-out box alone for live changes, where bad text just yields nothing.
 */
#include "ui/device/PortBoxes.h"

#include "ui/support/Convert.h"
#include "ui/support/TextCatalogue.h"

TPortSettings ConnectPortSettings(const QString &portText, const QString &baudText,
                                  const QString &timeoutText, int32_t languageNum) {
    TPortSettings settings;
    settings.CommName = QStringLiteral("//./") + portText;

    const int32_t baud = StrToInt(baudText, languageNum);
    if (baud < 1)
        throw EConvertError(Tr(TText::NotAValidSpeed, languageNum).arg(baudText));
    settings.BaudRate = static_cast<uint32_t>(baud);
    // The gather limit is derived from the speed, so it is set only after the speed has passed its
    // check.
    settings.ReadGatherLimitUs = FrameGatherLimitUs(settings.BaudRate);

    const int32_t timeout = StrToInt(timeoutText, languageNum);
    if (timeout < 0)
        throw EConvertError(Tr(TText::NotAValidTimeout, languageNum).arg(timeoutText));
    settings.ReadIntervalTimeout = static_cast<uint32_t>(timeout);
    return settings;
}

std::optional<uint32_t> ComTimeoutFromText(const QString &text) {
    int32_t value = 0;
    // TryStrToInt does not throw, so editing the box never raises an error.
    if (!TryStrToInt(text, value) || value < 0)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}
