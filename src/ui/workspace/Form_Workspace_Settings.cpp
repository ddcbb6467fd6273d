// What the workspace remembers: the window and its docks, the modules' ports and
// speeds, recent files, and per module its display options, regions and alarm.

#include "ui/analysis/Analysis.h"
#include "ui/workspace/Form_Workspace.h"
#include "ui/workspace/WorkspaceSettings.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// kMaxRecent caps the recent list both on load and in AddRecentFile; kMaxModules caps how many
// saved modules LoadSettings adds back.
constexpr int kMaxRecent = 8;
constexpr int kMaxModules = 16;

const QString kGroup = QStringLiteral("Workspace");

// The saved port is the module's Key, the port its list shows now, which is also the key
// ModuleSettingsGroup names its own settings group by.
QString PortOf(const TWorkspaceModule &m) {
    return m.Key();
}

// The baud is the list's current text as a number; it is 0 when the list is not found or its text
// is not a number.
int BaudOf(const TWorkspaceModule &m) {
    auto *box = m.Control<QComboBox>("cbb_Baud");
    return box ? box->currentText().toInt() : 0;
}

}  // namespace

// Recent files are always read, modules only when restoreModules is set; the result is true only
// when a saved dock layout was read back and applied.
bool TForm_Workspace::LoadSettings(bool restoreModules) {
    QSettings s(fSettingsFile, QSettings::IniFormat);
    s.beginGroup(kGroup);
    for (const QString &file : s.value(QStringLiteral("recent")).toStringList())
        if (!file.isEmpty() && fRecent.size() < kMaxRecent)
            fRecent << file;
    RebuildRecentMenu();
    if (restoreModules) {
        const int count = s.beginReadArray(QStringLiteral("modules"));
        // With 20 saved entries only the first 16 are added; each goes through AddModule with its
        // saved port and baud.
        for (int i = 0; i < count && i < kMaxModules; ++i) {
            s.setArrayIndex(i);
            AddModule(s.value(QStringLiteral("port")).toString(), s.value(QStringLiteral("baud")).toInt());
        }
        s.endArray();
    }
    const QByteArray geometry = s.value(QStringLiteral("geometry")).toByteArray();
    const QByteArray state = s.value(QStringLiteral("state")).toByteArray();
    // The default of -1 means nothing is selected when the key is absent; the index is checked
    // against the modules now present, so one past them is ignored.
    const int active = s.value(QStringLiteral("active"), -1).toInt();
    s.endGroup();
    // A geometry or layout that does not read back leaves the defaults.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    // restoreState runs only on a non-empty state, so an empty state returns false and leaves the
    // layout as it is.
    const bool restored = !state.isEmpty() && restoreState(state);
    if (restoreModules && active >= 0 && active < ModuleCount())
        SetActive(active);
    return restored;
}

void TForm_Workspace::SaveSettings() {
    // The folder is made first so that a first save can create the file in it.
    QDir().mkpath(QFileInfo(fSettingsFile).absolutePath());
    QSettings s(fSettingsFile, QSettings::IniFormat);
    s.beginGroup(kGroup);
    s.setValue(QStringLiteral("Format"), kWorkspaceSettingsFormat);
    s.setValue(QStringLiteral("geometry"), saveGeometry());
    s.setValue(QStringLiteral("state"), saveState());
    s.setValue(QStringLiteral("recent"), fRecent);
    s.setValue(QStringLiteral("active"), fActive);
    // The array's size is ModuleCount, so beginReadArray on load reads back exactly these entries.
    s.beginWriteArray(QStringLiteral("modules"));
    for (int i = 0; i < ModuleCount(); ++i) {
        s.setArrayIndex(i);
        s.setValue(QStringLiteral("port"), PortOf(*Module(i)));
        s.setValue(QStringLiteral("baud"), BaudOf(*Module(i)));
    }
    s.endArray();
    s.endGroup();
    // Each module's own group is written only after the Workspace group is closed, since it sits
    // beside that group in the file.
    for (const auto &m : fModules)
        SaveModuleSettings(*m);
    s.sync();
    // The status is read after sync, so a failed write shows its notice for 8000 ms.
    if (s.status() != QSettings::NoError)
        ShowNotice(tr("The settings could not be written to %1").arg(fSettingsFile), 8000);
}

void TForm_Workspace::SaveModuleSettings(TWorkspaceModule &module) {
    QSettings s(fSettingsFile, QSettings::IniFormat);
    s.beginGroup(ModuleSettingsGroup(module.Key()));
    // Removing the empty key clears the whole group, so controls or regions absent now do not
    // linger from an earlier save.
    s.remove(QString());
    s.beginGroup(QStringLiteral("display"));
    SaveControls(s, *module.Page(WP_Display));
    s.endGroup();
    SaveAnalysis(s, module.Analysis());
    s.endGroup();
}

void TForm_Workspace::RestoreModuleSettings(TWorkspaceModule &module) {
    QSettings s(fSettingsFile, QSettings::IniFormat);
    const QString group = ModuleSettingsGroup(module.Key());
    // A module with no saved group keeps its controls and analysis as they are.
    if (!s.childGroups().contains(group))
        return;
    s.beginGroup(group);
    s.beginGroup(QStringLiteral("display"));
    RestoreControls(s, *module.Page(WP_Display));
    s.endGroup();
    RestoreAnalysis(s, module.Analysis());
    s.endGroup();
}

// What a module shows before anything is restored: "Restore defaults" puts it back.
void TForm_Workspace::SaveDefaults(TWorkspaceModule &module) {
    if (!fDefaults.isValid())
        return;
    QSettings s(fDefaults.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("display"));
    // Only the first module seen writes: once the display group has keys, later calls leave them,
    // so the defaults are what that module showed before anything was restored.
    if (s.childKeys().isEmpty())
        SaveControls(s, *module.Page(WP_Display));
    s.endGroup();
}

void TForm_Workspace::RestoreDefaults() {
    // With the file gone, the next LoadSettings finds no recent files, modules, layout or module
    // groups.
    QFile::remove(fSettingsFile);
    fRecent.clear();
    RebuildRecentMenu();
    if (fDefaults.isValid()) {
        QSettings s(fDefaults.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("display"));
        for (const auto &m : fModules) {
            RestoreControls(s, *m->Page(WP_Display));
            // Every region slot is cleared and the alarm switched off, keeping its threshold.
            for (int slot = 0; slot < TAnalysis::kMaxRegions; ++slot)
                m->Analysis().RemoveRegion(slot);
            m->Analysis().SetAlarm(false, m->Analysis().AlarmThreshold(), TAnalysis::kAlarmFrameMax);
        }
        s.endGroup();
    }
    if (isFullScreen())
        showNormal();
    resize(1280, 720);
    ResetLayout();
    ShowNotice(tr("Settings restored to their defaults"), 4000);
}

void TForm_Workspace::AddRecentFile(const QString &path) {
    if (path.isEmpty())
        return;
    // The absolute path makes two spellings of one file count once; removeAll then prepend moves a
    // known file to the top, and with 8 entries a new one drops the last.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    fRecent.removeAll(absolute);
    fRecent.prepend(absolute);
    while (fRecent.size() > kMaxRecent)
        fRecent.removeLast();
    RebuildRecentMenu();
}
