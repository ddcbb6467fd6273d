// The workspace window: its centre of tiles, its docks and the active module.
// Menus and keys: Form_Workspace_Menus.cpp; what it remembers: Form_Workspace_Settings.cpp.

#include "ui/workspace/Form_Workspace.h"

#include "compose/Fonts.h"
#include "session/ModuleSession.h"
#include "ui/liveview/PictureArea.h"
#include "ui/playback/RecordPlayPanel.h"
#include "ui/support/BuildInfo.h"
#include "ui/workspace/WorkspaceSettings.h"
#include "ui/workspace/WorkspaceTile.h"

#include <QAction>
#include <QChildEvent>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGridLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>

#include <cmath>

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
// The docks' share of the window's width at first start, at most: the picture keeps
// the rest (the legend and the margins included, at least 60 % of the window).
constexpr double kDockShare = 0.32;

const char *const kDockNames[WP_Count] = {"dock_Port",     "dock_Camera", "dock_Photos",  "dock_Display",
                                          "dock_Readouts", "dock_Record", "dock_Analysis"};

QString DockTitle(TWorkspacePage page) {
    switch (page) {
    // Short: four of them share a stack's tabs, each shown whole.
    case WP_Port: return QObject::tr("Port");
    case WP_Camera: return QObject::tr("Camera");
    case WP_Photos: return QObject::tr("Photos");
    case WP_Display: return QObject::tr("Display");
    case WP_Readouts: return QObject::tr("Readouts");
    case WP_Record: return QObject::tr("Record");
    case WP_Analysis: return QObject::tr("Analysis");
    case WP_Count: break;
    }
    return {};
}

}  // namespace

TForm_Workspace::TForm_Workspace(const QString &settingsFile, bool restoreModules, QWidget *parent)
    : QMainWindow(parent), fSettingsFile(settingsFile) {
    setObjectName(QStringLiteral("Form_Workspace"));
    setFont(WindowFont(15));
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks |
                   QMainWindow::AllowNestedDocks);
    fSettingsNotice = SetAsideDamagedSettings(fSettingsFile);
    BuildCentre();
    BuildDocks();
    BuildMenus();
    statusBar()->setObjectName(QStringLiteral("StatusBar_Workspace"));
    // A held notice ends once: the timer runs only while one is held.
    fNoticeTimer = new QTimer(this);
    fNoticeTimer->setObjectName(QStringLiteral("NoticeTimer"));
    fNoticeTimer->setSingleShot(true);
    connect(fNoticeTimer, &QTimer::timeout, this, &TForm_Workspace::UpdateStatus);

    resize(kDefaultWidth, kDefaultHeight);
    PlaceDocks();
    const bool layoutRestored = LoadSettings(restoreModules);
    if (fModules.empty())
        AddModule(QString(), 0);
    if (!layoutRestored)
        PlaceDocks();  // now that the display options' width is known
    UpdateStatus();
}

TForm_Workspace::~TForm_Workspace() {
    if (!fSaved)
        SaveSettings();
    fNoticeTimer->stop();
    // The docks give the pages back before their modules (and the panels) go.
    for (QScrollArea *area : fDockAreas)
        if (area->widget())
            area->takeWidget();
    fModules.clear();
}

void TForm_Workspace::BuildCentre() {
    fCentre = new QWidget(this);
    fCentre->setObjectName(QStringLiteral("wid_WorkspaceCentre"));
    fGrid = new QGridLayout(fCentre);
    fGrid->setContentsMargins(2, 2, 2, 2);
    fGrid->setSpacing(4);
    setCentralWidget(fCentre);
}

void TForm_Workspace::BuildDocks() {
    for (int p = 0; p < WP_Count; ++p) {
        auto *dock = new QDockWidget(DockTitle(TWorkspacePage(p)), this);
        dock->setObjectName(QLatin1String(kDockNames[p]));
        dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable |
                          QDockWidget::DockWidgetFloatable);
        auto *area = new QScrollArea(dock);
        area->setObjectName(QLatin1String(kDockNames[p]) + QStringLiteral("_Area"));
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setMinimumSize(80, 60);
        dock->setWidget(area);
        fDocks[size_t(p)] = dock;
        fDockAreas[size_t(p)] = area;
    }
}

// The default arrangement: on the right, the settings of the module (display options
// first, port, camera, photos) over what it shows (readouts, record and play,
// analysis), each stack tabbed; the picture keeps 70 % of the width.
void TForm_Workspace::PlaceDocks() {
    for (QDockWidget *dock : fDocks) {
        dock->setFloating(false);
        removeDockWidget(dock);
    }
    QDockWidget *upper[] = {fDocks[WP_Display], fDocks[WP_Port], fDocks[WP_Camera], fDocks[WP_Photos]};
    QDockWidget *lower[] = {fDocks[WP_Readouts], fDocks[WP_Record], fDocks[WP_Analysis]};
    addDockWidget(Qt::RightDockWidgetArea, upper[0]);
    addDockWidget(Qt::RightDockWidgetArea, lower[0]);
    splitDockWidget(upper[0], lower[0], Qt::Vertical);
    for (QDockWidget *dock : upper)
        if (dock != upper[0])
            tabifyDockWidget(upper[0], dock);
    for (QDockWidget *dock : lower)
        if (dock != lower[0])
            tabifyDockWidget(lower[0], dock);
    for (QDockWidget *dock : fDocks)
        dock->show();
    upper[0]->raise();
    lower[0]->raise();
    // As wide as the display options need, within the docks' share.
    int wanted = 0;
    if (TWorkspaceModule *m = ActiveModule())
        wanted = m->Page(WP_Display)->minimumWidth() + 24;
    const int share = int(std::lround(width() * kDockShare));
    const int dockWidth = wanted > 0 ? std::min(wanted, share) : share;
    resizeDocks({upper[0]}, {dockWidth}, Qt::Horizontal);
    resizeDocks({upper[0], lower[0]}, {height() * 3 / 5, height() * 2 / 5}, Qt::Vertical);
}

void TForm_Workspace::ResetLayout() {
    if (isFullScreen())
        showNormal();
    PlaceDocks();
}

TWorkspaceModule *TForm_Workspace::AddModule(const QString &port, int baud) {
    auto made = std::make_unique<TWorkspaceModule>(port, baud);
    made->SetName(UniqueName(made->Name()));  // among the others: "pts-3", "pts-3-2"
    fModules.push_back(std::move(made));
    TWorkspaceModule *module = fModules.back().get();
    module->RecordPlay().SetOpenFileChooser([this] { return ChooseFile(); });
    SaveDefaults(*module);
    RestoreModuleSettings(*module);

    auto *tile = new TWorkspaceTile(fNextTileId++, fCentre);
    fTiles.push_back(tile);
    connect(module, &TWorkspaceModule::PictureDrawn, tile, [this, module] {
        for (size_t i = 0; i < fModules.size(); ++i)
            if (fModules[i].get() == module)
                fTiles[i]->ShowContent(module->TileContent());
    });
    connect(module, &TWorkspaceModule::StateChanged, this, [this, module] {
        for (size_t i = 0; i < fModules.size(); ++i)
            if (fModules[i].get() == module)
                UpdateTile(int(i));
        if (module == ActiveModule())
            ScheduleStatus();
    });
    connect(&module->Session(), &TModuleSession::ActivityChanged, this, [this, module] {
        if (module->Connected())
            NameAfterPort(*module);
    });
    connect(module, &TWorkspaceModule::StatusChanged, this, [this, module] {
        if (module == ActiveModule())
            ScheduleStatus();
    });
    connect(tile, &TWorkspaceTile::Activated, this, [this, tile] {
        for (size_t i = 0; i < fTiles.size(); ++i)
            if (fTiles[i] == tile)
                SetActive(int(i));
    });
    // Each picture is composed at the size the tile shows it.
    connect(tile, &TWorkspaceTile::PictureSizeChanged, module, &TWorkspaceModule::SetPictureSize);
    // Regions drawn on a tile go to its module alone.
    connect(tile, &TWorkspaceTile::ShapeDragged, module, &TWorkspaceModule::DrawRegion);
    connect(tile, &TWorkspaceTile::SpotClicked, module, &TWorkspaceModule::DrawSpot);
    connect(tile, &TWorkspaceTile::PointClicked, module, &TWorkspaceModule::SelectRegionAt);
    connect(tile, &TWorkspaceTile::OpenAlone, this, [this, tile] {
        for (size_t i = 0; i < fTiles.size(); ++i)
            if (fTiles[i] == tile)
                ShowAlone(int(i));
    });
    connect(tile, &TWorkspaceTile::CloseRequested, this, [this, tile] {
        for (size_t i = 0; i < fTiles.size(); ++i)
            if (fTiles[i] == tile)
                CloseModule(int(i));
    });
    tile->ShowContent(module->TileContent());
    fAlone = -1;
    LayoutTiles();
    SetActive(int(fModules.size()) - 1);
    UpdateTile(int(fModules.size()) - 1);
    return module;
}

// A module is named after the port it is linked to (its recordings too): a port
// picked in its list after it was added renames it when the link opens.
void TForm_Workspace::NameAfterPort(TWorkspaceModule &module) {
    const QString wanted = TWorkspaceModule::NameOfPort(module.Key());
    const QString now = module.Name();
    // "pts-3-2" stays what it is while another module is "pts-3".
    static const QRegularExpression numbered(QStringLiteral("^(.*)-[0-9]+$"));
    const QRegularExpressionMatch match = numbered.match(now);
    if (now == wanted || (match.hasMatch() && match.captured(1) == wanted))
        return;
    module.SetName(UniqueName(wanted, &module));
    for (int i = 0; i < ModuleCount(); ++i)
        if (Module(i) == &module)
            UpdateTile(i);
    if (&module == ActiveModule()) {
        setWindowTitle(QStringLiteral("Korvale %1 — %2").arg(ProgramVersion(), module.Name()));
        ScheduleStatus();
    }
    RebuildModuleMenu();
}

void TForm_Workspace::CloseModule(int index) {
    if (index < 0 || index >= ModuleCount() || ModuleCount() == 1)
        return;
    TWorkspaceModule *module = Module(index);
    SaveModuleSettings(*module);
    for (QScrollArea *area : fDockAreas)
        for (int p = 0; p < WP_Count; ++p)
            if (area->widget() && area->widget() == module->Page(TWorkspacePage(p)))
                area->takeWidget();
    delete fTiles[size_t(index)];
    fTiles.erase(fTiles.begin() + index);
    fModules.erase(fModules.begin() + index);  // its session closes its link
    fAlone = -1;
    fActive = -1;
    LayoutTiles();
    SetActive(std::min(index, ModuleCount() - 1));
}

TWorkspaceModule *TForm_Workspace::Module(int index) const {
    return index >= 0 && index < ModuleCount() ? fModules[size_t(index)].get() : nullptr;
}

TWorkspaceTile *TForm_Workspace::Tile(int index) const {
    return index >= 0 && index < int(fTiles.size()) ? fTiles[size_t(index)] : nullptr;
}

void TForm_Workspace::SetActive(int index) {
    if (index < 0 || index >= ModuleCount())
        return;
    const bool changed = index != fActive;
    fActive = index;
    for (size_t i = 0; i < fTiles.size(); ++i)
        fTiles[i]->SetActive(int(i) == index);
    if (changed)
        ShowPages();
    setWindowTitle(QStringLiteral("Korvale %1 — %2").arg(ProgramVersion(), ActiveModule()->Name()));
    RebuildModuleMenu();
    UpdateStatus();
}

// The docks show the active module's pages; the others go back to their modules.
void TForm_Workspace::ShowPages() {
    TWorkspaceModule *active = ActiveModule();
    for (int p = 0; p < WP_Count; ++p) {
        QScrollArea *area = fDockAreas[size_t(p)];
        QWidget *page = active->Page(TWorkspacePage(p));
        if (area->widget() == page)
            continue;
        if (QWidget *old = area->widget()) {
            area->takeWidget();
            for (const auto &m : fModules)
                if (m->Page(TWorkspacePage(p)) == old)
                    m->ReturnPage(TWorkspacePage(p));
        }
        area->setWidget(page);
        page->show();
    }
}

QSize TForm_Workspace::GridFor(int count) {
    if (count <= 1)
        return {1, 1};
    const int columns = int(std::ceil(std::sqrt(double(count))));
    const int rows = (count + columns - 1) / columns;
    return {columns, rows};
}

void TForm_Workspace::LayoutTiles() {
    for (TWorkspaceTile *tile : fTiles)
        fGrid->removeWidget(tile);
    for (int c = 0; c < fGrid->columnCount(); ++c)
        fGrid->setColumnStretch(c, 0);
    for (int r = 0; r < fGrid->rowCount(); ++r)
        fGrid->setRowStretch(r, 0);
    if (fAlone >= 0 && fAlone < int(fTiles.size())) {
        for (size_t i = 0; i < fTiles.size(); ++i)
            fTiles[i]->setVisible(int(i) == fAlone);
        fGrid->addWidget(fTiles[size_t(fAlone)], 0, 0);
        fGrid->setColumnStretch(0, 1);
        fGrid->setRowStretch(0, 1);
        return;
    }
    const QSize grid = GridFor(int(fTiles.size()));
    for (size_t i = 0; i < fTiles.size(); ++i) {
        fGrid->addWidget(fTiles[i], int(i) / grid.width(), int(i) % grid.width());
        fTiles[i]->show();
    }
    for (int c = 0; c < grid.width(); ++c)
        fGrid->setColumnStretch(c, 1);
    for (int r = 0; r < grid.height(); ++r)
        fGrid->setRowStretch(r, 1);
}

void TForm_Workspace::ShowAlone(int index) {
    if (index < 0 || index >= ModuleCount())
        return;
    SetActive(index);
    fAlone = index;
    LayoutTiles();
}

void TForm_Workspace::ShowGrid() {
    if (isFullScreen() && fAlone < 0) {
        showNormal();
        return;
    }
    fAlone = -1;
    LayoutTiles();
}

void TForm_Workspace::UpdateTile(int index) {
    TWorkspaceModule *m = Module(index);
    if (!m)
        return;
    QString state;
    if (m->Connected())
        state = m->Live() ? tr("live") : tr("no signal");
    else
        state = m->Live() ? tr("not connected") : tr("link lost");
    QString values;
    // The readouts' values without their captions ("Max Temp:80.5℃" shows "80.5℃").
    const auto value = [](const QString &readout) {
        const qsizetype colon =
            std::max(readout.lastIndexOf(QLatin1Char(':')), readout.lastIndexOf(QChar(0xFF1A)));
        return readout.mid(colon + 1).trimmed();
    };
    if (!value(m->MaxText()).isEmpty())
        values = tr("max %1  min %2").arg(value(m->MaxText()), value(m->MinText()));
    fTiles[size_t(index)]->SetCaption(QStringLiteral("%1  %2").arg(index + 1).arg(m->Name()), state, values);
}

// Several changes in a row (a frame's readouts, rates and notice) update the status
// bar once, when the events in hand are done: no timer, nothing while nothing changes.
void TForm_Workspace::ScheduleStatus() {
    if (fStatusPending)
        return;
    fStatusPending = true;
    QMetaObject::invokeMethod(this, &TForm_Workspace::UpdateStatus, Qt::QueuedConnection);
}

// The status bar tells the active module's link, rates and notice, as the classic
// window's panels 0, 5 and 6 do; a notice of the workspace's own goes first while held.
void TForm_Workspace::UpdateStatus() {
    fStatusPending = false;
    for (int i = 0; i < ModuleCount(); ++i)
        UpdateTile(i);
    WholeTabTitles();
    if (fPlayAction)
        fPlayAction->setEnabled(ActiveModule() && ActiveModule()->PlayKeyEnabled());
    if (fStepAction)
        fStepAction->setEnabled(ActiveModule() && ActiveModule()->StepKeyEnabled());
    if (fHeldNotice.isEmpty() == false && !fHeldUntil.hasExpired()) {
        if (statusBar()->currentMessage() != fHeldNotice)
            statusBar()->showMessage(fHeldNotice);
        return;
    }
    fHeldNotice.clear();
    TWorkspaceModule *m = ActiveModule();
    if (!m)
        return;
    QStringList parts;
    for (int index : {0, 5, 6})
        if (const QString text = m->StatusPanelText(index).trimmed(); !text.isEmpty())
            parts << text;
    const QString message = m->Name() + QStringLiteral(": ") + parts.join(QStringLiteral("   |   "));
    if (statusBar()->currentMessage() != message)
        statusBar()->showMessage(message);
}

void TForm_Workspace::ShowNotice(const QString &text, int holdMs) {
    fHeldNotice = text;
    fHeldUntil.setRemainingTime(holdMs);
    fNoticeTimer->start(std::max(0, holdMs) + 1);
    statusBar()->showMessage(text);
}

// The docks' tabs show their titles whole (with scroll arrows when they need more
// room than the stack has), never cut to "Disp…".
void TForm_Workspace::WholeTabTitles() {
    for (QTabBar *bar : findChildren<QTabBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (bar->elideMode() != Qt::ElideNone)
            bar->setElideMode(Qt::ElideNone);
        if (!bar->usesScrollButtons())
            bar->setUsesScrollButtons(true);
    }
}

QString TForm_Workspace::UniqueName(const QString &name, const TWorkspaceModule *except) const {
    QString candidate = name;
    for (int n = 2;; ++n) {
        bool taken = false;
        for (const auto &m : fModules)
            taken = taken || (m.get() != except && m->Name() == candidate);
        if (!taken)
            return candidate;
        candidate = QStringLiteral("%1-%2").arg(name).arg(n);
    }
}

void TForm_Workspace::childEvent(QChildEvent *event) {
    QMainWindow::childEvent(event);
    // Docks stacked anew (by the user, by a layout restored) bring a tab bar of their
    // own: its titles are made whole once it is built.
    if (event->added() && event->child()->isWidgetType())
        ScheduleStatus();
}

void TForm_Workspace::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!fSettingsNotice.isEmpty() && !fPlaced)
        ShowNotice(fSettingsNotice, 15000);
    fPlaced = true;
}

void TForm_Workspace::closeEvent(QCloseEvent *event) {
    SaveSettings();
    fSaved = true;
    QMainWindow::closeEvent(event);
}
