// The workspace's menus and keys. Every action has a key, shown in its menu; the
// classic window's keys (Ctrl+S, Ctrl+R, Ctrl+O, Space, the right arrow, F11, Ctrl+Q)
// do here what they do there, on the active module. 1–9 pick a tile, Enter shows it
// alone, Esc goes back to all tiles (and leaves full screen).

#include "ui/support/BuildInfo.h"
#include "ui/support/FileTime.h"
#include "ui/workspace/Form_Workspace.h"
#include "ui/workspace/WorkspaceTile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QTableWidget>
#include <QVBoxLayout>

// Every menu entry is made here. Its key is also added to the window itself, so it works while the
// menu bar is hidden. Its object name is its text with every character outside A–Z, a–z and 0–9
// removed ("Play / pause" gives "act_Playpause"). Its handler runs only while there is an active
// module, so the lambdas passed in may call ActiveModule() without a null check.
QAction *TForm_Workspace::AddAction(QMenu *menu, const QString &text, const QKeySequence &key,
                                    std::function<void()> run) {
    auto *action = menu->addAction(text);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setObjectName(QStringLiteral("act_") +
                          QString(text).remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]"))));
    // Also the window's own: the key works while the menu bar is hidden (full screen).
    addAction(action);
    connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
        if (ActiveModule())
            run();
    });
    return action;
}

// The constructor calls this after BuildDocks, because the Docks submenu takes each dock's
// toggleViewAction. The recent-files submenu and the module entries after the Module menu's last
// separator are left empty here; RebuildRecentMenu and RebuildModuleMenu fill them.
void TForm_Workspace::BuildMenus() {
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("menu_File"));
    AddAction(file, tr("Open…"), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { ActiveModule()->OpenKey(); });
    fRecentMenu = file->addMenu(tr("Recent files"));
    fRecentMenu->setObjectName(QStringLiteral("menu_Recent"));
    file->addSeparator();
    AddAction(file, tr("Record"), QKeySequence(Qt::CTRL | Qt::Key_R),
              [this] { ActiveModule()->RecordKey(); });
    // Play and step are kept so that UpdateStatus can enable them from the active module's
    // PlayKeyEnabled and StepKeyEnabled each time the status is refreshed.
    fPlayAction = AddAction(file, tr("Play / pause"), QKeySequence(Qt::Key_Space),
                            [this] { ActiveModule()->PlayKey(); });
    fStepAction = AddAction(file, tr("Step one frame"), QKeySequence(Qt::Key_Right),
                            [this] { ActiveModule()->StepKey(); });
    // This presses the active module's own button by its object name, so its handler runs as with
    // a click in the dock; ClickActive shows a notice when the button is off.
    AddAction(file, tr("Export…"), QKeySequence(Qt::CTRL | Qt::Key_E), [this] { ClickActive("btn_Export"); });
    AddAction(file, tr("Snapshot"), QKeySequence(Qt::CTRL | Qt::Key_S),
              [this] { ActiveModule()->SaveSnapshot(); });
    file->addSeparator();
    AddAction(file, tr("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });

    fModuleMenu = menuBar()->addMenu(tr("&Module"));
    fModuleMenu->setObjectName(QStringLiteral("menu_Module"));
    AddAction(fModuleMenu, tr("Connect / disconnect"), QKeySequence(Qt::CTRL | Qt::Key_K),
              [this] { ClickActive("btn_Connect"); });
    AddAction(fModuleMenu, tr("Read parameters"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
              [this] { ClickActive("btn_GetCalibInfo"); });
    AddAction(fModuleMenu, tr("Set clock"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
              [this] { ClickActive("btn_SetDT"); });
    AddAction(fModuleMenu, tr("Save a photo in the module"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
              [this] { ClickActive("btn_SaveOnePhoto"); });
    AddAction(fModuleMenu, tr("Read the last photo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
              [this] { ClickActive("btn_ReadLastPhoto"); });
    AddAction(fModuleMenu, tr("Analysis…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
              [this] { ClickActive("btn_Analysis"); });
    AddAction(fModuleMenu, tr("Remove the selected region"), QKeySequence(Qt::Key_Delete),
              [this] { ActiveModule()->RemoveSelectedRegion(); });
    fModuleMenu->addSeparator();
    AddAction(fModuleMenu, tr("Add module…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
              [this] { AddModuleDialog(); });
    // CloseModule ignores this while a single module is left, so Ctrl+W never empties the
    // workspace.
    AddAction(fModuleMenu, tr("Close module"), QKeySequence(Qt::CTRL | Qt::Key_W),
              [this] { CloseModule(fActive); });
    fModuleMenu->addSeparator();

    QMenu *view = menuBar()->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("menu_View"));
    AddAction(view, tr("Next palette"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
              [this] { StepPalette(1); });
    AddAction(view, tr("Previous palette"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
              [this] { StepPalette(-1); });
    // Both toggles click the module's check box, so its own handler runs and a disabled box is
    // left unchanged.
    fAutoRangeAction = AddAction(view, tr("Automatic range"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U),
                                 [this] { ToggleActiveCheck("chk_Temperature_UpLowAuto"); });
    fMarkersAction = AddAction(view, tr("Markers"), QKeySequence(Qt::CTRL | Qt::Key_M),
                               [this] { ToggleActiveCheck("chk_ShowTarget"); });
    view->addSeparator();
    AddAction(view, tr("Big view"), QKeySequence(Qt::Key_F11), [this] { ActiveModule()->OpenBigView(); });
    AddAction(view, tr("Full screen"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), [this] {
        if (isFullScreen())
            showNormal();
        else
            showFullScreen();
    });
    // Enter shows the active tile alone; Esc goes back to the grid, or only leaves full screen
    // when the grid is already shown (see ShowGrid).
    AddAction(view, tr("Show the active tile alone"), QKeySequence(Qt::Key_Return),
              [this] { ShowAlone(fActive); });
    AddAction(view, tr("Show all tiles"), QKeySequence(Qt::Key_Escape), [this] { ShowGrid(); });
    QMenu *docks = view->addMenu(tr("Docks"));
    docks->setObjectName(QStringLiteral("menu_Docks"));
    // Each dock's toggle gets Alt+Shift and a digit in page order: the first page, Port, gets
    // Alt+Shift+1. It is added to the window too, so the key works in full screen.
    for (int p = 0; p < WP_Count; ++p) {
        QAction *toggle = fDocks[size_t(p)]->toggleViewAction();
        toggle->setShortcut(QKeySequence(Qt::ALT | Qt::SHIFT | (Qt::Key_1 + p)));
        docks->addAction(toggle);
        addAction(toggle);
    }
    AddAction(view, tr("Reset layout"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R),
              [this] { ResetLayout(); });
    AddAction(view, tr("Restore defaults"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D),
              [this] { RestoreDefaults(); });

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("menu_Help"));
    AddAction(help, tr("Keys"), QKeySequence(Qt::Key_F1), [this] { ShowKeys(); });
    AddAction(help, tr("About Korvale"), QKeySequence(Qt::SHIFT | Qt::Key_F1), [this] { ShowAbout(); });
}

// The modules, one per tile with its key 1–9.
void TForm_Workspace::RebuildModuleMenu() {
    // The old entries are removed from both the window and the menu and deleted before new ones
    // are made, because names, order and the active module change. Each entry captures its index,
    // so callers such as SetActive and NameAfterPort rebuild the menu to keep the indices current.
    for (QAction *a : fModuleActions) {
        removeAction(a);
        fModuleMenu->removeAction(a);
        delete a;
    }
    fModuleActions.clear();
    for (int i = 0; i < ModuleCount(); ++i) {
        auto *a = new QAction(QStringLiteral("%1  %2").arg(i + 1).arg(Module(i)->Name()), fModuleMenu);
        a->setCheckable(true);
        a->setChecked(i == fActive);
        // Only the first nine modules get a digit key; later ones are picked from the menu or
        // their tile.
        if (i < 9)
            a->setShortcut(QKeySequence(Qt::Key_1 + i));
        fModuleMenu->addAction(a);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, i] {
            SetActive(i);
            // When a tile is shown alone, picking another module shows that one alone instead of
            // switching back to the grid.
            if (fAlone >= 0)
                ShowAlone(i);
        });
        fModuleActions << a;
    }
}

// clear() also deletes the old entries. Each entry captures its path by value, so it stays valid
// after fRecent changes. Entry i is numbered i + 1 and keyed Ctrl+Alt with the digit i + 1.
void TForm_Workspace::RebuildRecentMenu() {
    fRecentMenu->clear();
    for (int i = 0; i < fRecent.size(); ++i) {
        const QString path = fRecent[i];
        QAction *a = fRecentMenu->addAction(QStringLiteral("%1  %2").arg(i + 1).arg(path));
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | (Qt::Key_1 + i)));
        connect(a, &QAction::triggered, this, [this, path] {
            TWorkspaceModule *m = ActiveModule();
            if (!m)
                return;
            // Opened as "Open…" opens a chosen file: the panel tells a recording from a
            // temperature file.
            fNextFile = path;
            m->OpenKey();
            fNextFile.clear();
        });
    }
    fRecentMenu->setEnabled(!fRecent.isEmpty());
}

// The file is taken from the first source that applies: a recent file being opened, then the
// chooser set by SetOpenFileChooser, then a file dialog. A non-empty answer goes to the recent
// files; an empty one (cancelled) is returned as it is.
QString TForm_Workspace::ChooseFile() {
    QString path = fNextFile;
    if (path.isEmpty())
        path = fChooseFile
                   ? fChooseFile()
                   : QFileDialog::getOpenFileName(
                         this, tr("Open a recording or a temperature file"), QString(),
                         tr("Recordings and temperature files (*.kvc *.bin *.raw *.txt *.tif *.tiff);;"
                            "All files (*)"));
    if (!path.isEmpty())
        AddRecentFile(path);
    return path;
}

// The notice names the control by everything after its first underscore ("btn_GetCalibInfo" gives
// "GetCalibInfo") and holds for 3000 ms over the module's own status.
void TForm_Workspace::ClickActive(const char *name) {
    if (!ActiveModule()->Click(name))
        ShowNotice(tr("Not now: %1 is off for this module")
                       .arg(QString::fromLatin1(name).section(QLatin1Char('_'), 1)),
                   3000);
}

void TForm_Workspace::StepPalette(int step) {
    auto *box = ActiveModule()->Control<QComboBox>("cbb_GrayColor_SubMeth");
    // A missing, disabled or empty list is left unchanged; the count check also keeps the modulo
    // below away from zero.
    if (!box || !box->isEnabled() || box->count() == 0)
        return;
    // Adding the count keeps the sum from going negative, so the index wraps both ways. With 5
    // entries, index 0 and a step of -1 give (0 - 1 + 5) % 5 = 4; index 4 and a step of +1 give (4
    // + 1 + 5) % 5 = 0.
    const int index = (box->currentIndex() + step + box->count()) % box->count();
    box->setCurrentIndex(index);
    emit box->activated(index);  // as a pick from the list: its handler runs
}

void TForm_Workspace::ToggleActiveCheck(const char *name) {
    if (auto *box = ActiveModule()->Control<QCheckBox>(name); box && box->isEnabled())
        box->click();
}

// "SIM" comes first, so it is the default. The list is editable, so a port that is not detected
// can be typed in. A cancelled or blank answer adds nothing; a baud of 0 leaves the rate to the
// module's list.
void TForm_Workspace::AddModuleDialog() {
    QStringList ports{QStringLiteral("SIM")};
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    bool ok = false;
    const QString port = QInputDialog::getItem(
        this, tr("Add module"), tr("Port of the module (a device, or SIM):"), ports, 0, true, &ok);
    if (ok && !port.trimmed().isEmpty())
        AddModule(port.trimmed(), 0);
}

void TForm_Workspace::ShowKeys() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlg_Keys"));
    dialog.setWindowTitle(tr("Keys"));
    auto *table = new QTableWidget(&dialog);
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({tr("Key"), tr("Does")});
    // The table lists the window's own actions that have a key: menu entries, dock toggles and
    // module picks. Recent-file entries live only in their submenu, so they are not listed.
    QList<QAction *> list;
    for (QAction *a : actions())
        if (!a->shortcut().isEmpty())
            list << a;
    table->setRowCount(int(list.size()) + 1);
    for (int i = 0; i < list.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(list[i]->shortcut().toString(QKeySequence::NativeText)));
        // '&' is removed so that the menu mnemonics ("&File") do not show in the description.
        table->setItem(i, 1, new QTableWidgetItem(list[i]->text().remove(QLatin1Char('&'))));
    }
    // This extra last row covers the double-click, which is not an action and has no key.
    table->setItem(int(list.size()), 0, new QTableWidgetItem(tr("Double-click a tile")));
    table->setItem(int(list.size()), 1, new QTableWidgetItem(tr("Show it alone")));
    table->resizeColumnsToContents();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(table);
    layout->addWidget(buttons);
    dialog.resize(520, 560);
    dialog.exec();
}

void TForm_Workspace::ShowAbout() {
    const QString file = QCoreApplication::applicationFilePath();
    // The text is rich text (<b>, <br>), so the version, build info and build time are
    // HTML-escaped before they are put in. The build info and time are read from the running
    // program's own file.
    QMessageBox about(QMessageBox::Information, tr("About Korvale"),
                      tr("<b>Korvale</b> %1<br>Build %2, built %3<br><br>The host program of a 32 × 24 "
                         "thermal-imaging module: live pictures, readouts, recording and analysis, for one "
                         "module or many.")
                          .arg(ProgramVersion().toHtmlEscaped(), GetBuildInfoCached(file).toHtmlEscaped(),
                               FormatBuildTime(FGetFileTime(file, 1)).toHtmlEscaped()),
                      QMessageBox::Ok, this);
    about.setObjectName(QStringLiteral("dlg_About"));
    about.exec();
}
