// The port list as a user meets it: devices by their stable names with the adapter in
// the hint, the only USB adapter preselected, a device plugged in after start listed
// when the list is opened again, and a typed port left alone.

#include "ui/device/PortList.h"

#include "ui/WindowUnderTest.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A fake /dev with device nodes as plain files and a by-id folder of links.
struct TFakeDev {
    QTemporaryDir Dir;
    std::vector<TSerialDevice> Devices;

    TFakeDev() { QDir(Dir.path()).mkpath(QStringLiteral("serial/by-id")); }
    QString ById() const { return Dir.filePath(QStringLiteral("serial/by-id")); }
    // Adds a device; a USB one gets a by-id link named after its serial number.
    QString Add(const QString &node, const QString &serial) {
        QFile f(Dir.filePath(node));
        f.open(QIODevice::WriteOnly);
        const bool usb = !serial.isEmpty();
        Devices.push_back({f.fileName(), usb ? "FT232R USB UART" : "", usb ? "FTDI" : "", serial, usb});
        if (!usb)
            return f.fileName();
        const QString link = ById() + "/usb-FTDI_FT232R_USB_UART_" + serial + "-if00-port0";
        QFile::link(f.fileName(), link);
        return link;
    }
    void Use() {
        SetPortSource({[this] { return Devices; }, ById()});
    }
};

// A box as the window makes cbb_Port: editable, "COM1" ... "COM16", "COM4" shown.
std::unique_ptr<QComboBox> StoredPortBox() {
    auto box = std::make_unique<QComboBox>();
    box->setEditable(true);
    for (int n = 1; n <= 16; ++n)
        box->addItem(QStringLiteral("COM%1").arg(n));
    box->setCurrentIndex(3);
    return box;
}

QStringList Items(const QComboBox &box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

}  // namespace

class TstPortList : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { SetPortSource({}); }
    void devicesByStableNameWithTheAdapterAsHint();
    void preselectsOnlyASingleUsbAdapter();
    void readsTheDevicesAfreshWhenOpened();
    void windowStartsOnTheOnlyAdapter();
};

void TstPortList::devicesByStableNameWithTheAdapterAsHint() {
    TFakeDev dev;
    const QString onboard = dev.Add(QStringLiteral("ttyS0"), {});
    const QString ftdi = dev.Add(QStringLiteral("ttyUSB0"), QStringLiteral("A0001"));
    dev.Use();
    auto box = StoredPortBox();
    AddPresentPortItems(box.get());

    const QStringList items = Items(*box);
    QCOMPARE(items.mid(0, 16).first(), QStringLiteral("COM1"));
    QCOMPARE(items.at(15), QStringLiteral("COM16"));
    QCOMPARE(items.mid(16), (QStringList{ftdi, onboard, QStringLiteral("SIM")}));
    const QString hint = box->itemData(16, Qt::ToolTipRole).toString();
    QVERIFY(hint.contains(QStringLiteral("FT232R USB UART")));
    QVERIFY(hint.contains(QStringLiteral("FTDI")));
    QVERIFY(hint.contains(QStringLiteral("S/N A0001")));
    QVERIFY(hint.contains(dev.Dir.filePath(QStringLiteral("ttyUSB0"))));
    QCOMPARE(box->itemData(17, Qt::ToolTipRole).toString(), onboard);
    QVERIFY(box->itemData(3, Qt::ToolTipRole).toString().isEmpty());
}

void TstPortList::preselectsOnlyASingleUsbAdapter() {
    {
        TFakeDev dev;
        dev.Add(QStringLiteral("ttyS0"), {});
        const QString ftdi = dev.Add(QStringLiteral("ttyUSB0"), QStringLiteral("A0001"));
        dev.Use();
        auto box = StoredPortBox();
        AddPresentPortItems(box.get());
        QCOMPARE(box->currentText(), ftdi);
    }
    {
        TFakeDev dev;
        dev.Add(QStringLiteral("ttyUSB0"), QStringLiteral("A0001"));
        dev.Add(QStringLiteral("ttyUSB1"), QStringLiteral("B0002"));
        dev.Use();
        auto box = StoredPortBox();
        AddPresentPortItems(box.get());
        QCOMPARE(box->currentText(), QStringLiteral("COM4"));
    }
    {
        TFakeDev dev;
        dev.Add(QStringLiteral("ttyS0"), {});
        dev.Use();
        auto box = StoredPortBox();
        AddPresentPortItems(box.get());
        QCOMPARE(box->currentText(), QStringLiteral("COM4"));
    }
}

void TstPortList::readsTheDevicesAfreshWhenOpened() {
    TFakeDev dev;
    const QString first = dev.Add(QStringLiteral("ttyUSB0"), QStringLiteral("A0001"));
    dev.Use();
    auto box = StoredPortBox();
    box->resize(200, 28);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    AddPresentPortItems(box.get());
    QCOMPARE(box->currentText(), first);
    // A pseudo-terminal typed by hand stays in the box.
    box->setEditText(QStringLiteral("/dev/pts/7"));

    // Plugged in after start: listed once the list is opened again, in name order.
    const QString second = dev.Add(QStringLiteral("ttyUSB1"), QStringLiteral("B0002"));
    QTest::keyClick(box.get(), Qt::Key_F4);
    box->hidePopup();
    QCOMPARE(Items(*box).mid(16), (QStringList{first, second, QStringLiteral("SIM")}));
    QCOMPARE(box->currentText(), QStringLiteral("/dev/pts/7"));

    // Unplugged: gone at the next opening (the mouse this time); the stored items stay.
    dev.Devices.erase(dev.Devices.begin());
    QTest::mousePress(box.get(), Qt::LeftButton);
    box->hidePopup();
    QCOMPARE(Items(*box).mid(16), (QStringList{second, QStringLiteral("SIM")}));
    QCOMPARE(box->count(), 18);
    QCOMPARE(box->currentText(), QStringLiteral("/dev/pts/7"));
}

void TstPortList::windowStartsOnTheOnlyAdapter() {
    TFakeDev dev;
    dev.Add(QStringLiteral("ttyS0"), {});
    const QString ftdi = dev.Add(QStringLiteral("ttyUSB0"), QStringLiteral("C0003"));
    dev.Use();
    TWindowUnderTest w;
    QCOMPARE(w.cbb_Port->currentText(), ftdi);
    QVERIFY(w.cbb_Port->findText(QStringLiteral("SIM")) > 16);
    QCOMPARE(w.cbb_Port->itemText(3), QStringLiteral("COM4"));
}

QTEST_MAIN(TstPortList)
#include "PortListTest.moc"
