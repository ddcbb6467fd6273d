#include "ui/device/PortList.h"

#include "session/SimPort.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace {

// Items this list added (devices and "SIM"), told from the stored ones.
constexpr int kAddedRole = Qt::UserRole + 1;

TPortSource &Source() {
    static TPortSource source;
    return source;
}

// Reads the list afresh when the user is about to open it: a press on the box, or
// the keys that open a list.
class TRefreshOnOpen : public QObject {
public:
    explicit TRefreshOnOpen(QComboBox *box) : QObject(box), fBox(box) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == fBox && IsOpening(event))
            RefreshPortItems(fBox);
        return false;
    }

private:
    static bool IsOpening(QEvent *event) {
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        return key->key() == Qt::Key_F4 || ((key->modifiers() & Qt::AltModifier) &&
                                            (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up));
    }

    QComboBox *fBox;
};

std::vector<TPortItem> PresentItems() {
    const TPortSource &source = Source();
    return PortItemsByName(source.Devices ? source.Devices() : std::vector<TSerialDevice>{},
                           source.ByIdFolder);
}

void AddItems(QComboBox *box, const std::vector<TPortItem> &items) {
    for (const TPortItem &item : items) {
        // A name the stored items already hold ("COM3" on a machine that has it) is not
        // listed twice.
        if (box->findText(item.Name, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0)
            continue;
        box->addItem(item.Name);
        const int index = box->count() - 1;
        box->setItemData(index, true, kAddedRole);
        box->setItemData(index, PortToolTip(item.Device), Qt::ToolTipRole);
    }
    box->addItem(QString::fromLatin1(SimPortName));
    box->setItemData(box->count() - 1, true, kAddedRole);
}

}  // namespace

void SetPortSource(TPortSource source) {
    Source() = std::move(source);
}

QString PortToolTip(const TSerialDevice &device) {
    QStringList lines;
    if (!device.Description.isEmpty())
        lines << device.Description;
    if (!device.Manufacturer.isEmpty())
        lines << device.Manufacturer;
    if (!device.SerialNumber.isEmpty())
        lines << QStringLiteral("S/N %1").arg(device.SerialNumber);
    if (!device.Node.isEmpty())
        lines << device.Node;
    return lines.join(QLatin1Char('\n'));
}

void AddPresentPortItems(QComboBox *cbb_Port) {
    const std::vector<TPortItem> items = PresentItems();
    const QSignalBlocker blocker(cbb_Port);
    const QString shown = cbb_Port->currentText();
    AddItems(cbb_Port, items);
    if (const auto only = PreselectedPort(items))
        cbb_Port->setCurrentIndex(cbb_Port->findText(*only, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    else if (cbb_Port->currentText() != shown)
        cbb_Port->setEditText(shown);
    cbb_Port->installEventFilter(new TRefreshOnOpen(cbb_Port));
}

void RefreshPortItems(QComboBox *cbb_Port) {
    const std::vector<TPortItem> items = PresentItems();
    const QSignalBlocker blocker(cbb_Port);
    const QString shown = cbb_Port->currentText();
    for (int i = cbb_Port->count() - 1; i >= 0; --i)
        if (cbb_Port->itemData(i, kAddedRole).toBool())
            cbb_Port->removeItem(i);
    AddItems(cbb_Port, items);
    // The text shown stays: an item of that name again if there is one, else as typed.
    const int index = cbb_Port->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0)
        cbb_Port->setCurrentIndex(index);
    if (cbb_Port->currentText() != shown)
        cbb_Port->setEditText(shown);
}
