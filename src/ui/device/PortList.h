#pragma once
// The items of the port list cbb_Port beyond the stored "COM1" ... "COM16": the serial
// devices present, by the names a user recognises (the stable /dev/serial/by-id link
// where one exists), each with the adapter's description, maker and serial number as
// its hint, and "SIM", the built-in virtual module. The list is read afresh each time
// the user opens it, so a module plugged in after start appears.

#include "serial/PortCatalogue.h"

#include <QString>

#include <functional>
#include <vector>

class QComboBox;

// Where the present devices come from: the system, unless a test gives its own.
struct TPortSource {
    std::function<std::vector<TSerialDevice>()> Devices = PresentSerialDevices;
    QString ByIdFolder = QStringLiteral("/dev/serial/by-id");
};
void SetPortSource(TPortSource source);

// At start: adds the present devices and "SIM" after the stored items, preselects
// the only USB serial device when exactly one is present (otherwise the stored
// default stays), and reads the list afresh whenever it is about to open. No change
// handler runs.
void AddPresentPortItems(QComboBox *cbb_Port);
// Replaces the device items by those present now; the shown text stays as it is and
// no change handler runs.
void RefreshPortItems(QComboBox *cbb_Port);

// The hint of a device's item: description, maker, serial number and device node,
// one to a line, those the system knows.
QString PortToolTip(const TSerialDevice &device);
