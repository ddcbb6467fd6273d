#pragma once
// Form_Workspace: the second front end, for one module or many (korvale --workspace).
// Its centre holds a tile per module (WorkspaceTile: the live picture scaled to fill
// the tile with its aspect kept, the colour legend beside it), laid out 1, 2 x 1,
// 2 x 2, 3 x 2, …; the classic window's panels stand in dock widgets (movable,
// closable, tabbable) and act on the active tile's module alone. Menus carry every
// action with its key; the window, its docks, the modules and their display options,
// regions and alarm are remembered (WorkspaceSettings).
//
// Each module is a TWorkspaceModule: its own image object, session and panel set,
// wired as the classic window wires them.

#include "ui/workspace/WorkspaceModule.h"

#include <QDeadlineTimer>
#include <QMainWindow>
#include <QTemporaryDir>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDockWidget;
class QGridLayout;
class QMenu;
class QScrollArea;
class QStackedLayout;
class QTimer;
class TWorkspaceTile;

class TForm_Workspace : public QMainWindow {
    Q_OBJECT
public:
    // Remembers in `settingsFile` (a damaged one is set aside). With `restoreModules`
    // the modules of the last run come back (not connected); with none, one module.
    explicit TForm_Workspace(const QString &settingsFile, bool restoreModules = true,
                             QWidget *parent = nullptr);
    ~TForm_Workspace() override;

    // Adds a module on `port` at `baud` (0: the list's default) with its tile; it
    // becomes the active one.
    TWorkspaceModule *AddModule(const QString &port, int baud = 0);
    // Closes the module at `index` (its link and its tile); the last one stays.
    void CloseModule(int index);
    int ModuleCount() const { return int(fModules.size()); }
    TWorkspaceModule *Module(int index) const;
    TWorkspaceTile *Tile(int index) const;
    int ActiveIndex() const { return fActive; }
    TWorkspaceModule *ActiveModule() const { return Module(fActive); }
    void SetActive(int index);

    // One tile alone in the centre (double-click, Enter), or all of them (Esc).
    void ShowAlone(int index);
    void ShowGrid();
    int AloneIndex() const { return fAlone; }
    // The grid's columns and rows for `count` tiles: 1, 2 x 1, 2 x 2, 3 x 2, 3 x 3, …
    static QSize GridFor(int count);

    QDockWidget *Dock(TWorkspacePage page) const { return fDocks[size_t(page)]; }
    void ResetLayout();
    // Forgets everything remembered and puts the window, its docks and the active
    // module's display options back as they are at first start.
    void RestoreDefaults();
    void SaveSettings();
    QString SettingsFile() const { return fSettingsFile; }
    // What the start told about the settings (a damaged file set aside); empty when none.
    QString SettingsNotice() const { return fSettingsNotice; }
    QStringList RecentFiles() const { return fRecent; }
    void AddRecentFile(const QString &path);
    // Who picks the file for "Open…"; by default a file dialog.
    void SetOpenFileChooser(std::function<QString()> chooser) { fChooseFile = std::move(chooser); }
    // Shows `text` in the status bar for `holdMs` milliseconds over the module's own.
    void ShowNotice(const QString &text, int holdMs);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    void BuildCentre();
    void BuildDocks();
    void BuildMenus();
    QAction *AddAction(QMenu *menu, const QString &text, const QKeySequence &key, std::function<void()> run);
    void PlaceDocks();
    void LayoutTiles();
    void ShowPages();
    void UpdateTile(int index);
    void UpdateStatus();
    void ScheduleStatus();
    void WholeTabTitles();
    void RebuildModuleMenu();
    void RebuildRecentMenu();
    // True when the docks' layout was restored.
    bool LoadSettings(bool restoreModules);
    void SaveDefaults(TWorkspaceModule &module);
    void RestoreModuleSettings(TWorkspaceModule &module);
    void SaveModuleSettings(TWorkspaceModule &module);
    void AddModuleDialog();
    void ShowKeys();
    void ShowAbout();
    void ClickActive(const char *name);
    void StepPalette(int step);
    void ToggleActiveCheck(const char *name);
    QString ChooseFile();
    // `name`, or with "-2", "-3", … when another module (not `except`) has it.
    QString UniqueName(const QString &name, const TWorkspaceModule *except = nullptr) const;
    void NameAfterPort(TWorkspaceModule &module);

    QString fSettingsFile;
    QString fSettingsNotice;
    std::vector<std::unique_ptr<TWorkspaceModule>> fModules;
    std::vector<TWorkspaceTile *> fTiles;
    int fActive = -1;
    int fAlone = -1;
    int fNextTileId = 1;
    bool fSaved = false;
    bool fPlaced = false;
    QWidget *fCentre = nullptr;
    QGridLayout *fGrid = nullptr;
    std::array<QDockWidget *, WP_Count> fDocks{};
    std::array<QScrollArea *, WP_Count> fDockAreas{};
    QMenu *fModuleMenu = nullptr;
    QMenu *fRecentMenu = nullptr;
    QList<QAction *> fModuleActions;
    QAction *fPlayAction = nullptr;
    QAction *fStepAction = nullptr;
    QAction *fAutoRangeAction = nullptr;
    QAction *fMarkersAction = nullptr;
    QStringList fRecent;
    QTimer *fNoticeTimer = nullptr;  // single shot: the end of a held notice
    bool fStatusPending = false;
    std::function<QString()> fChooseFile;
    QString fHeldNotice;
    QString fNextFile;  // a recent file being opened: the chooser's answer
    QDeadlineTimer fHeldUntil;
    QTemporaryDir fDefaults;  // the display options as a new module has them
};
