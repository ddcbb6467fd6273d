#pragma once
// The serial devices present on the machine, named as a user can recognise them: the
// stable /dev/serial/by-id/... link where udev made one (it keeps the adapter's maker,
// model and serial number and survives a replug), the device node otherwise.

#include <QString>

#include <optional>
#include <vector>

// A serial device as the system describes it.
struct TSerialDevice {
    QString Node;          // "/dev/ttyUSB0"
    QString Description;   // "CP2102 USB to UART Bridge Controller"
    QString Manufacturer;  // "Silicon Labs"
    QString SerialNumber;  // "0001"
    bool Usb = false;      // behind a USB adapter
};

// One item of the port list.
struct TPortItem {
    QString Name;  // the by-id link, or the node when there is none
    TSerialDevice Device;
};

// The devices Qt SerialPort finds now.
std::vector<TSerialDevice> PresentSerialDevices();

// An item per device (a node listed twice counts once), named by its by-id link in
// `byIdFolder` when one points at it (the first by name when several do), sorted by
// name. Links that point at no listed device are left out.
std::vector<TPortItem> PortItemsByName(const std::vector<TSerialDevice> &devices,
                                       const QString &byIdFolder = QStringLiteral("/dev/serial/by-id"));

// The port to preselect at start: the only USB device, when exactly one is present.
std::optional<QString> PreselectedPort(const std::vector<TPortItem> &items);
