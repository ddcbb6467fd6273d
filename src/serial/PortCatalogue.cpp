/*
 * Lists the serial devices Qt finds and names each by the udev by-id link that points at it, if
 * any. PresentSerialDevices copies the QSerialPortInfo fields. PortItemsByName builds, through
 * LinksByNode, a map from each resolved link target to its link. It then resolves every device
 * node, drops repeats and looks the node up in that map. PreselectedPort works on the sorted items
 * and returns a name only when exactly one of them is USB.
 */
#include "serial/PortCatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <map>

namespace {

// The file a path finally names (links followed); the path itself when it does not exist.
QString Resolved(const QString &path) {
    // canonicalFilePath is empty for a path that does not exist, hence the fallback.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// Each resolved device node with the first (by name) by-id link that points at it.
std::map<QString, QString> LinksByNode(const QString &byIdFolder) {
    std::map<QString, QString> links;
    const QDir dir(byIdFolder);
    if (byIdFolder.isEmpty() || !dir.exists())
        return links;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink())
            continue;
        const QString target = entry.canonicalFilePath();
        if (!target.isEmpty())
            links.try_emplace(target, entry.absoluteFilePath());
    }
    return links;
}

}  // namespace

std::vector<TSerialDevice> PresentSerialDevices() {
    std::vector<TSerialDevice> devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        TSerialDevice d;
        d.Node = info.systemLocation();
        d.Description = info.description();
        d.Manufacturer = info.manufacturer();
        d.SerialNumber = info.serialNumber();
        d.Usb = info.hasVendorIdentifier();
        devices.push_back(d);
    }
    return devices;
}

std::vector<TPortItem> PortItemsByName(const std::vector<TSerialDevice> &devices, const QString &byIdFolder) {
    const std::map<QString, QString> links = LinksByNode(byIdFolder);
    std::vector<TPortItem> items;
    std::vector<QString> seenNodes;
    for (const TSerialDevice &device : devices) {
        if (device.Node.isEmpty())
            continue;
        // Nodes are compared after resolving, so /dev/ttyUSB0 and a link to it count as one
        // device; the first listed wins.
        const QString node = Resolved(device.Node);
        if (std::find(seenNodes.begin(), seenNodes.end(), node) != seenNodes.end())
            continue;
        seenNodes.push_back(node);
        const auto link = links.find(node);
        // Without a link the item keeps the node as the device gave it, unresolved.
        items.push_back({link != links.end() ? link->second : device.Node, device});
    }
    std::sort(items.begin(), items.end(),
              [](const TPortItem &a, const TPortItem &b) { return a.Name < b.Name; });
    return items;
}

std::optional<QString> PreselectedPort(const std::vector<TPortItem> &items) {
    std::optional<QString> only;
    for (const TPortItem &item : items) {
        if (!item.Device.Usb)
            continue;
        // A second USB item means no choice is obvious, so nothing is preselected.
        if (only)
            return std::nullopt;
        only = item.Name;
    }
    return only;
}
