// The port list's names: by-id links where udev made them, nodes elsewhere, and the
// one USB adapter preselected.

#include "serial/PortCatalogue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A fake /dev: device nodes as plain files and a by-id folder of links to them.
class FakeDev {
public:
    FakeDev() {
        EXPECT_TRUE(fDir.isValid());
        QDir(fDir.path()).mkpath("serial/by-id");
    }
    QString Node(const QString &name) {
        const QString path = fDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    QString Link(const QString &name, const QString &target) {
        const QString path = ById() + "/" + name;
        EXPECT_TRUE(QFile::link(target, path));
        return path;
    }
    QString ById() const { return fDir.filePath("serial/by-id"); }

private:
    QTemporaryDir fDir;
};

TSerialDevice Usb(const QString &node, const QString &serial) {
    return {node, "FT232R USB UART", "FTDI", serial, true};
}

}  // namespace

TEST(PortCatalogue, NamesDevicesByTheirStableLinksAndKeepsNodesWithoutOne) {
    FakeDev dev;
    const QString usb0 = dev.Node("ttyUSB0");
    const QString usb1 = dev.Node("ttyUSB1");
    const QString s0 = dev.Node("ttyS0");
    const QString ftdi = dev.Link("usb-FTDI_FT232R_USB_UART_B0002-if00-port0", "../../ttyUSB1");
    const QString ftdiA = dev.Link("usb-FTDI_FT232R_USB_UART_A0001-if00-port0", usb0);
    dev.Link("usb-Gone_Adapter_X-if00", "../../ttyUSB9");       // dangling: no device
    dev.Link("usb-Other_Adapter_Y-if00", dev.Node("ttyACM0"));  // a device Qt did not list

    const std::vector<TSerialDevice> devices{
        Usb(usb1, "B0002"), {s0, "", "", "", false}, Usb(usb0, "A0001"), Usb(usb0, "A0001")};  // listed twice
    const auto items = PortItemsByName(devices, dev.ById());
    ASSERT_EQ(items.size(), 3u);
    // Sorted by name: the temporary folder's node path and the two links.
    std::vector<QString> names;
    for (const auto &item : items)
        names.push_back(item.Name);
    EXPECT_NE(std::find(names.begin(), names.end(), ftdiA), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), ftdi), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), s0), names.end());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const auto &item : items) {
        if (item.Name == ftdi) {
            EXPECT_EQ(item.Device.SerialNumber, "B0002");
            EXPECT_EQ(item.Device.Manufacturer, "FTDI");
            EXPECT_EQ(item.Device.Node, usb1);
        }
    }

    // No by-id folder at all (no udev, a container): the nodes.
    const auto plain = PortItemsByName(devices, dev.ById() + "/missing");
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].Name, s0);
    EXPECT_EQ(plain[1].Name, usb0);
    EXPECT_EQ(plain[2].Name, usb1);
}

TEST(PortCatalogue, PreselectsOnlyASingleUsbDevice) {
    FakeDev dev;
    const QString usb0 = dev.Node("ttyUSB0");
    const QString usb1 = dev.Node("ttyUSB1");
    const QString s0 = dev.Node("ttyS0");
    const QString link = dev.Link("usb-FTDI_FT232R_USB_UART_A0001-if00-port0", usb0);
    const TSerialDevice onboard{s0, "", "", "", false};

    EXPECT_EQ(PreselectedPort(PortItemsByName({onboard, Usb(usb0, "A0001")}, dev.ById())), link);
    EXPECT_FALSE(PreselectedPort(PortItemsByName({onboard}, dev.ById())));
    EXPECT_FALSE(PreselectedPort(PortItemsByName({Usb(usb0, "A"), Usb(usb1, "B")}, dev.ById())));
    EXPECT_FALSE(PreselectedPort({}));
}
