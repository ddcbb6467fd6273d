// Connecting: the port settings from the three boxes and the read time-out box.

#include "ui/device/PortBoxes.h"
#include "ui/support/Convert.h"

#include <gtest/gtest.h>

namespace {

// Gives EXPECT_EQ plain std::string values, so a failure prints readable text.
std::string Str(const QString &text) {
    return text.toStdString();
}

// Returns the message of the EConvertError that ConnectPortSettings raises for the three box
// texts, or "no error" when they convert. Only that exception type is caught, so any other escapes
// and fails the test.
std::string ErrorOf(const char *port, const char *baud, const char *timeout, int lang) {
    try {
        ConnectPortSettings(QString::fromUtf8(port), QString::fromUtf8(baud), QString::fromUtf8(timeout),
                            lang);
    } catch (const EConvertError &e) {
        return Str(e.Message());
    }
    return "no error";
}

}  // namespace

// COM4 at 460800 baud with a 5 in the time-out box gives 8 data bits, no parity, one stop bit and
// no XON/XOFF; the box's value becomes the read interval, and both total time-outs are zero.
TEST(ConnectPortSettings, FromTheThreeBoxes) {
    const TPortSettings s =
        ConnectPortSettings(QStringLiteral("COM4"), QStringLiteral("460800"), QStringLiteral("5"), 1);
    EXPECT_EQ(Str(s.CommName), "//./COM4");
    EXPECT_EQ(s.BaudRate, 460800u);
    EXPECT_EQ(s.ByteSize, 8);
    EXPECT_EQ(s.Parity, 'N');
    EXPECT_TRUE(s.ParityCheck);
    EXPECT_EQ(s.StopBits, 1);
    EXPECT_EQ(s.ReadIntervalTimeout, 5u);
    EXPECT_EQ(s.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(s.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(s.ReadGatherLimitUs, 40000u);  // a frame's 41 ms on this line, cut to 40
    EXPECT_FALSE(s.Inx_XonXoffFlow);
    EXPECT_FALSE(s.Outx_XonXoffFlow);

    // A device path gets the same "//./" prefix as a COM name, and a 0 in the box gives a zero
    // interval.
    const TPortSettings dev = ConnectPortSettings(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("1382400"),
                                                  QStringLiteral("0"), 1);
    EXPECT_EQ(Str(dev.CommName), "//.//dev/ttyUSB0");
    EXPECT_EQ(dev.BaudRate, 1382400u);
    EXPECT_EQ(dev.ReadIntervalTimeout, 0u);
    EXPECT_EQ(dev.ReadGatherLimitUs, 13744u);
}

// The cases follow about 19,000,000,000 divided by the baud (921600 × 20616 and 1382400 × 13744
// both give 18,999,705,600), capped at 40000 µs, and the cap also covers 0 and 9.
TEST(ConnectPortSettings, BytesGatherForAboutAFrameOnTheLine) {
    const struct {
        uint32_t baud, us;
    } cases[] = {{0, 40000}, {9, 40000}, {115200, 40000}, {921600, 20616}, {1382400, 13744}, {4000000, 4750}};
    for (const auto &c : cases)
        EXPECT_EQ(FrameGatherLimitUs(c.baud), c.us) << c.baud;
}

// Non-numbers fail as integer conversions, while zero or negative speeds and negative time-outs
// have their own messages; language 0 gives the Chinese texts.
TEST(ConnectPortSettings, BadNumbersRaiseConversionErrors) {
    EXPECT_EQ(ErrorOf("COM4", "fast", "5", 1), "'fast' is not a valid integer value");
    EXPECT_EQ(ErrorOf("COM4", "460800", "", 1), "'' is not a valid integer value");
    EXPECT_EQ(ErrorOf("COM4", "460800", "5ms", 0), "'5ms' 不是有效的整数值");
    // Negative values would reach the port as huge unsigned numbers.
    EXPECT_EQ(ErrorOf("COM4", "-9600", "5", 1), "'-9600' is not a valid speed");
    EXPECT_EQ(ErrorOf("COM4", "0", "5", 0), "'0' 不是有效的通讯速率");
    EXPECT_EQ(ErrorOf("COM4", "460800", "-5", 1), "'-5' is not a valid read time-out");
}

// No result means the box's text is not applied: empty, non-numeric and negative texts give none,
// while 0 is accepted.
TEST(ComTimeoutBox, OnlyNonNegativeNumbersApply) {
    EXPECT_FALSE(ComTimeoutFromText(QString()));
    EXPECT_FALSE(ComTimeoutFromText(QStringLiteral("abc")));
    EXPECT_FALSE(ComTimeoutFromText(QStringLiteral("-1")));
    EXPECT_EQ(ComTimeoutFromText(QStringLiteral("0")), 0u);
    EXPECT_EQ(ComTimeoutFromText(QStringLiteral("20")), 20u);
}
