/*
 * The analysis window: a tabbed window of measurements, sensor health, colour and a line profile,
 * all read from one shared TAnalysis. The measure tab holds the region table, the surface panel,
 * the difference readout, the trend chart, the histogram and the isotherm and alarm settings.
 * RegionsChanged rebuilds the table rows first, because fRowSlots then feeds the readout lists,
 * the difference panel and the surface panel. Measured reaches OnMeasured, which uses three
 * elapsed timers to throttle how often the sensor tab, the table and the charts are redrawn.
 * fRebuilding is raised while the code itself fills widgets, so their change signals do not echo
 * back into TAnalysis. fShownFrame supplies the frame on screen, and fChooseExportFile supplies
 * the target of both CSV exports.
 */
#include "ui/analysis/Form_Analysis.h"

#include "analysis/AxisTicks.h"
#include "analysis/Histogram.h"
#include "pipeline/MLX90640.h"
#include "ui/analysis/Analysis.h"
#include "ui/analysis/AnalysisTexts.h"
#include "ui/analysis/ColourTab.h"
#include "ui/analysis/DifferenceReadout.h"
#include "ui/analysis/RegionSurfacePanel.h"
#include "ui/analysis/SensorTab.h"
#include "ui/support/TempDisplay.h"
#include "ui/support/TextCatalogue.h"

#include <QAction>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The table's numbers are renewed at most this often, the two charts once a second:
// a chart lays out every point of every series and its axis labels again at each
// redraw, which at 64 frames a second cost more than the regions themselves.
constexpr qint64 kTableRefreshMs = 250;
// With kTableRefreshMs this gives two tiers: at 64 frames a second the table is redrawn about
// every 16th frame and the charts about every 64th.
constexpr qint64 kChartRefreshMs = 1000;
// The most points a trend series draws (about one per two pixels of the plot);
// longer spans are thinned evenly.
constexpr size_t kMaxTrendPoints = 300;
// The sensor tab is redrawn at most this often, and only while it is the current tab of a visible
// window.
constexpr qint64 kSensorRefreshMs = 500;

// The column order must match the header labels set in BuildControls; ColCount is the number of
// columns, and ColKind up to ColCount - 1 are read-only cells.
enum TColumn {
    ColName,
    ColKind,
    ColMin,
    ColMax,
    ColAvg,
    ColSensorPixels,
    ColEmissivity,
    ColReflected,
    ColCount
};

// A number as typed: the user's locale first, then with a dot.
bool ParseNumber(const QString &text, double &value) {
    // The locale is tried first, so a comma decimal reads in locales that use one; the C locale
    // then accepts a dot; a parse that succeeds with a non-finite value is still rejected.
    bool ok = false;
    value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value);
}

// The smallest of 1, 2 and 5 times a power of ten that is not below `v` (v > 0).
double NiceCeiling(double v) {
    // Example: v = 37.4 gives step 10, and 1×10 and 2×10 fall short, so the result is 50. v = 0.3
    // gives step 0.1 and the result 0.5. v must be positive, because log10 of zero or less is not
    // finite.
    double step = std::pow(10.0, std::floor(std::log10(v)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * step >= v)
            return m * step;
    return 10.0 * step;
}

// One decimal in the user's locale, the form ParseNumber tries first, so the values written into
// the edits read back.
QString Fixed1(double v) {
    return QLocale().toString(v, 'f', 1);
}

// The widget helpers each create a child of `parent` under the given object name; NewEdit caps the
// width at 70 pixels.
QCheckBox *NewCheck(QWidget *parent, const char *name, const QString &text, bool checked) {
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

QLineEdit *NewEdit(QWidget *parent, const char *name, const QString &text) {
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumWidth(70);
    return edit;
}

QComboBox *NewCombo(QWidget *parent, const char *name, const QStringList &items) {
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    return box;
}

// The view takes the chart, and the chart's legend sits below the plot.
QChartView *NewChartView(QWidget *parent, const char *name, QChart *chart) {
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto *view = new QChartView(chart, parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setMinimumSize(420, 240);
    return view;
}

}  // namespace

// BuildControls must run before the connections, because their lambdas use its widgets.
// RebuildTable must run before RebuildReadoutLists, which walks fRowSlots. The timers are started
// so that the first OnMeasured measures from construction.
TForm_Analysis::TForm_Analysis(TAnalysis &analysis, int32_t languageNum, QWidget *parent)
    : QWidget(parent, Qt::Window), fAnalysis(analysis), fLanguageNum(languageNum) {
    setObjectName(QStringLiteral("Form_Analysis"));
    setWindowTitle(Tr(TText::AnalysisTitle, languageNum));
    // Both export buttons ask through this function; an empty name, as from a cancelled dialog,
    // exports nothing.
    fChooseExportFile = [this] {
        return QFileDialog::getSaveFileName(this, Tr(TText::ExportTrend, fLanguageNum), QString(),
                                            QStringLiteral("CSV (*.csv)"));
    };
    BuildControls();
    // The table is rebuilt first, because the readout lists and the trend series read the
    // fRowSlots it sets.
    connect(&fAnalysis, &TAnalysis::RegionsChanged, this, [this] {
        RebuildTable();
        RebuildReadoutLists();
        fDifference->Rebuild();
        fSurface->Load();
        UpdateAlarmWarning();
        if (isVisible())
            Refresh();
    });
    connect(&fAnalysis, &TAnalysis::Measured, this, &TForm_Analysis::OnMeasured);
    // Each new alarm entry is appended and scrolled into view; entries logged before the window
    // existed are copied in just below.
    connect(&fAnalysis, &TAnalysis::AlarmLogged, this, [this](const QString &entry) {
        lst_AlarmLog->addItem(entry);
        lst_AlarmLog->scrollToBottom();
    });
    for (const QString &entry : fAnalysis.AlarmLog())
        lst_AlarmLog->addItem(entry);
    RebuildTable();
    RebuildReadoutLists();
    fSinceTable.start();
    fSinceCharts.start();
    fSinceSensor.start();
}

TForm_Analysis::~TForm_Analysis() = default;

// The measure tab is built into `root`; the sensor, colour and profile tabs are separate widgets,
// and the handlers are connected at the end, after every widget exists.
void TForm_Analysis::BuildControls() {
    const int32_t lang = fLanguageNum;
    // Two tabs: the measurements, and the sensor's health.
    auto *outer = new QVBoxLayout(this);
    tab_Analysis = new QTabWidget(this);
    tab_Analysis->setObjectName(QStringLiteral("tab_Analysis"));
    outer->addWidget(tab_Analysis);
    auto *measure = new QWidget(tab_Analysis);
    measure->setObjectName(QStringLiteral("tab_Measure"));
    auto *root = new QVBoxLayout(measure);
    tab_Analysis->addTab(measure, Tr(TText::MeasureTab, lang));
    fSensorTab = new TSensorTab(fAnalysis, lang, tab_Analysis);
    tab_Analysis->addTab(fSensorTab, Tr(TText::SensorTab, lang));
    fColourTab = new TColourTab(fAnalysis, lang, tab_Analysis);
    // The colour tab's title is not taken from the catalogue: language 0 shows the Chinese text,
    // and every other language shows English.
    tab_Analysis->addTab(fColourTab, lang == 0 ? QStringLiteral("色彩") : QStringLiteral("Colour"));
    // RefreshSensorTab returns unless the sensor tab is now current, so a switch to it redraws it
    // at once instead of waiting for the next 500 ms tick.
    connect(tab_Analysis, &QTabWidget::currentChanged, this, [this] { RefreshSensorTab(); });

    // A line's temperature profile: its name (or how to draw one), the chart, export.
    auto *profile = new QWidget(tab_Analysis);
    profile->setObjectName(QStringLiteral("tab_Profile"));
    auto *profileColumn = new QVBoxLayout(profile);
    auto *profileRow = new QHBoxLayout;
    lbl_Profile = new QLabel(Tr(TText::NoProfileLine, lang), profile);
    lbl_Profile->setObjectName(QStringLiteral("lbl_Profile"));
    profileRow->addWidget(lbl_Profile, 1);
    btn_ExportProfile = new QPushButton(Tr(TText::ExportProfile, lang), profile);
    btn_ExportProfile->setObjectName(QStringLiteral("btn_ExportProfile"));
    profileRow->addWidget(btn_ExportProfile);
    profileColumn->addLayout(profileRow);
    auto *profileChart = new QChart;
    profileChart->legend()->setVisible(false);
    fProfileX = new QValueAxis;
    fProfileX->setTitleText(Tr(TText::DistanceAxis, lang));
    fProfileY = new QValueAxis;
    fProfileY->setTitleText(Tr(TText::TempAxis, lang));
    profileChart->addAxis(fProfileX, Qt::AlignBottom);
    profileChart->addAxis(fProfileY, Qt::AlignLeft);
    fProfileSeries = new QLineSeries;
    profileChart->addSeries(fProfileSeries);
    fProfileSeries->attachAxis(fProfileX);
    fProfileSeries->attachAxis(fProfileY);
    chart_Profile = NewChartView(profile, "chart_Profile", profileChart);
    profileColumn->addWidget(chart_Profile, 1);
    // The profile tab is added last, after the sensor and colour tabs.
    tab_Analysis->addTab(profile, Tr(TText::ProfileTab, lang));
    connect(btn_ExportProfile, &QPushButton::clicked, this, [this] {
        // ExportProfile fails when no profile line exists; the warning then names the chosen file.
        const QString file = fChooseExportFile ? fChooseExportFile() : QString();
        if (file.isEmpty())
            return;
        if (!ExportProfile(file))
            QMessageBox::warning(this, windowTitle(), Tr(TText::ExportFailed, fLanguageNum).arg(file));
    });

    // Regions.
    lbl_RegionsHint = new QLabel(Tr(TText::RegionsHint, lang), this);
    lbl_RegionsHint->setObjectName(QStringLiteral("lbl_RegionsHint"));
    lbl_RegionsHint->setWordWrap(true);
    lbl_RegionsHint->setToolTip(Tr(TText::RegionsEditHint, lang));
    root->addWidget(lbl_RegionsHint);
    auto *regionRow = new QHBoxLayout;
    // There are no rows yet; RebuildTable adds one per region.
    tbl_Regions = new QTableWidget(0, ColCount, this);
    tbl_Regions->setObjectName(QStringLiteral("tbl_Regions"));
    tbl_Regions->setHorizontalHeaderLabels(
        {Tr(TText::ColumnName, lang), Tr(TText::ColumnKind, lang), Tr(TText::ColumnMin, lang),
         Tr(TText::ColumnMax, lang), Tr(TText::ColumnAvg, lang), Tr(TText::ColumnSensorPixels, lang),
         Tr(TText::ColumnEmissivity, lang), Tr(TText::ColumnReflected, lang)});
    tbl_Regions->verticalHeader()->setVisible(false);
    tbl_Regions->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbl_Regions->setSelectionMode(QAbstractItemView::SingleSelection);
    tbl_Regions->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tbl_Regions->setMinimumHeight(150);
    regionRow->addWidget(tbl_Regions, 1);
    btn_RemoveRegion = new QPushButton(Tr(TText::RemoveRegion, lang), this);
    btn_RemoveRegion->setObjectName(QStringLiteral("btn_RemoveRegion"));
    regionRow->addWidget(btn_RemoveRegion, 0, Qt::AlignTop);
    root->addLayout(regionRow);
    fSurface = new TRegionSurfacePanel(fAnalysis, lang, this);
    root->addWidget(fSurface);
    // The difference of two readouts ("R1.max - R2.avg"), as the service's alarms take it.
    fDifference = new TDifferenceReadout(fAnalysis, this);
    fDifference->setObjectName(QStringLiteral("pnl_Difference"));
    root->addWidget(fDifference);

    // Trend.
    auto *trendRow = new QHBoxLayout;
    auto *trendCaption = new QLabel(Tr(TText::TrendCaption, lang), this);
    trendCaption->setObjectName(QStringLiteral("lbl_Trend"));
    trendRow->addWidget(trendCaption);
    // The three frame series start checked; region series are shown through the check box in each
    // name cell.
    chk_TrendMax = NewCheck(this, "chk_TrendMax", Tr(TText::TrendMax, lang), true);
    chk_TrendMin = NewCheck(this, "chk_TrendMin", Tr(TText::TrendMin, lang), true);
    chk_TrendAvg = NewCheck(this, "chk_TrendAvg", Tr(TText::TrendAvg, lang), true);
    cbb_TrendSpan =
        NewCombo(this, "cbb_TrendSpan",
                 {Tr(TText::Span10s, lang), Tr(TText::Span1min, lang), Tr(TText::Span10min, lang)});
    cbb_TrendRegionValue = NewCombo(this, "cbb_TrendRegionValue",
                                    {Tr(TText::RegionValueMax, lang), Tr(TText::RegionValueAvg, lang)});
    // Index 0 is the regions' maximum and 1 their average, which mirrors RegionSeriesAverage.
    cbb_TrendRegionValue->setCurrentIndex(fAnalysis.RegionSeriesAverage() ? 1 : 0);
    btn_ExportTrend = new QPushButton(Tr(TText::ExportTrend, lang), this);
    btn_ExportTrend->setObjectName(QStringLiteral("btn_ExportTrend"));
    for (QWidget *w : std::initializer_list<QWidget *>{chk_TrendMax, chk_TrendMin, chk_TrendAvg,
                                                       cbb_TrendSpan, cbb_TrendRegionValue})
        trendRow->addWidget(w);
    trendRow->addStretch(1);
    trendRow->addWidget(btn_ExportTrend);
    root->addLayout(trendRow);

    auto *trend = new QChart;
    fTrendX = new QValueAxis;
    fTrendX->setTitleText(Tr(TText::TimeAxis, lang));
    fTrendX->setLabelFormat(QStringLiteral("%.0f"));
    fTrendY = new QValueAxis;
    fTrendY->setTitleText(Tr(TText::TempAxis, lang));
    trend->addAxis(fTrendX, Qt::AlignBottom);
    trend->addAxis(fTrendY, Qt::AlignLeft);
    // fTrendSeries[s] is the chart series for TAnalysis series s; UpdateTrendChart relies on this
    // matching index.
    for (int s = 0; s < TAnalysis::kSeriesCount; ++s) {
        auto *series = new QLineSeries;
        series->setName(fAnalysis.SeriesName(s));
        trend->addSeries(series);
        series->attachAxis(fTrendX);
        series->attachAxis(fTrendY);
        fTrendSeries.push_back(series);
    }
    chart_Trend = NewChartView(this, "chart_Trend", trend);
    root->addWidget(chart_Trend, 2);

    // Histogram, isotherm and alarm side by side.
    auto *lower = new QHBoxLayout;
    auto *histColumn = new QVBoxLayout;
    auto *histRow = new QHBoxLayout;
    auto *histCaption = new QLabel(Tr(TText::HistogramCaption, lang), this);
    histCaption->setObjectName(QStringLiteral("lbl_Histogram"));
    histRow->addWidget(histCaption);
    // The first entry is the whole frame, with data -1; RebuildReadoutLists adds one entry per
    // region, with the region's slot as data.
    cbb_HistogramSource = NewCombo(this, "cbb_HistogramSource", {Tr(TText::HistogramFrame, lang)});
    histRow->addWidget(cbb_HistogramSource);
    histRow->addStretch(1);
    histColumn->addLayout(histRow);
    auto *hist = new QChart;
    hist->legend()->setVisible(false);
    fHistX = new QValueAxis;
    fHistX->setTitleText(Tr(TText::TempAxis, lang));
    fHistY = new QValueAxis;
    fHistY->setTitleText(Tr(TText::CountAxis, lang));
    fHistY->setLabelFormat(QStringLiteral("%.0f"));
    hist->addAxis(fHistX, Qt::AlignBottom);
    hist->addAxis(fHistY, Qt::AlignLeft);
    fHistUpper = new QLineSeries;
    // fHistUpper carries the step outline; the area series draws its filled shape.
    fHistArea = new QAreaSeries(fHistUpper);
    fHistArea->setColor(QColor(70, 110, 200));
    fHistArea->setBorderColor(QColor(40, 70, 150));
    hist->addSeries(fHistArea);
    fHistArea->attachAxis(fHistX);
    fHistArea->attachAxis(fHistY);
    // The colour range of the picture, as two red lines.
    for (QLineSeries **line : {&fRangeLow, &fRangeHigh}) {
        *line = new QLineSeries;
        QPen pen(QColor(220, 0, 0));
        pen.setWidth(2);
        pen.setStyle(Qt::DashLine);
        (*line)->setPen(pen);
        hist->addSeries(*line);
        (*line)->attachAxis(fHistX);
        (*line)->attachAxis(fHistY);
    }
    chart_Histogram = NewChartView(this, "chart_Histogram", hist);
    histColumn->addWidget(chart_Histogram, 1);
    lower->addLayout(histColumn, 3);

    auto *settings = new QGridLayout;
    chk_Isotherm = NewCheck(this, "chk_Isotherm", Tr(TText::Isotherm, lang), fAnalysis.IsothermOn());
    edt_IsoLow = NewEdit(this, "edt_IsoLow", Fixed1(fAnalysis.IsoLow()));
    edt_IsoHigh = NewEdit(this, "edt_IsoHigh", Fixed1(fAnalysis.IsoHigh()));
    settings->addWidget(chk_Isotherm, 0, 0);
    settings->addWidget(edt_IsoLow, 0, 1);
    settings->addWidget(edt_IsoHigh, 0, 2);
    chk_Alarm = NewCheck(this, "chk_Alarm", Tr(TText::AlarmAbove, lang), fAnalysis.AlarmOn());
    // The edit starts at 40.0, and the threshold only reaches TAnalysis when ApplyAlarm runs after
    // an edit or a toggle.
    edt_AlarmAbove = NewEdit(this, "edt_AlarmAbove", Fixed1(40.0));
    // This list is empty until RebuildReadoutLists fills it with frame max and one entry per
    // region.
    cbb_AlarmReadout = NewCombo(this, "cbb_AlarmReadout", {});
    settings->addWidget(chk_Alarm, 1, 0);
    settings->addWidget(edt_AlarmAbove, 1, 1);
    settings->addWidget(cbb_AlarmReadout, 1, 2);
    lbl_AlarmLog = new QLabel(Tr(TText::AlarmLogCaption, lang), this);
    lbl_AlarmLog->setObjectName(QStringLiteral("lbl_AlarmLog"));
    settings->addWidget(lbl_AlarmLog, 2, 0, 1, 3);
    lst_AlarmLog = new QListWidget(this);
    lst_AlarmLog->setObjectName(QStringLiteral("lst_AlarmLog"));
    settings->addWidget(lst_AlarmLog, 3, 0, 1, 3);
    // The label stays hidden until UpdateAlarmWarning finds the alarm watching a region that is
    // too small to measure.
    lbl_AlarmSizeWarning = new QLabel(this);
    lbl_AlarmSizeWarning->setObjectName(QStringLiteral("lbl_AlarmSizeWarning"));
    lbl_AlarmSizeWarning->setWordWrap(true);
    lbl_AlarmSizeWarning->setStyleSheet(QStringLiteral("color: #c00000"));
    lbl_AlarmSizeWarning->setVisible(false);
    settings->addWidget(lbl_AlarmSizeWarning, 4, 0, 1, 3);
    // Row 3, the alarm log list, takes any spare height in the grid.
    settings->setRowStretch(3, 1);
    lower->addLayout(settings, 2);
    root->addLayout(lower, 2);

    // Handlers.
    connect(tbl_Regions, &QTableWidget::itemSelectionChanged, this, [this] {
        // RebuildTable selects rows itself; without this guard, that selection would be sent back
        // to TAnalysis as a user choice.
        if (fRebuilding)
            return;
        const int row = tbl_Regions->currentRow();
        // The table row is mapped to the region slot; -1 means no row is selected.
        fAnalysis.Select(row >= 0 && row < int(fRowSlots.size()) ? fRowSlots[size_t(row)] : -1);
    });
    connect(tbl_Regions, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // The check box lives in the name cell, so toggling it also arrives here; the redraw below
        // is what shows or hides that region's trend series.
        if (fRebuilding || item->column() != ColName || item->row() >= int(fRowSlots.size()))
            return;
        const int slot = fRowSlots[size_t(item->row())];
        fAnalysis.SetRegionName(slot, item->text());
        if (isVisible())
            UpdateTrendChart();
    });
    // Delete in the table removes the selected region, as the button does.
    auto *removeKey = new QAction(tbl_Regions);
    removeKey->setShortcut(QKeySequence::Delete);
    removeKey->setShortcutContext(Qt::WidgetShortcut);
    tbl_Regions->addAction(removeKey);
    // The key is routed through the button's click, so the key and the button run the same removal
    // code.
    connect(removeKey, &QAction::triggered, btn_RemoveRegion, &QPushButton::click);
    connect(btn_RemoveRegion, &QPushButton::clicked, this, [this] {
        const int row = tbl_Regions->currentRow();
        if (row >= 0 && row < int(fRowSlots.size()))
            fAnalysis.RemoveRegion(fRowSlots[size_t(row)]);
    });
    for (QCheckBox *box : {chk_TrendMax, chk_TrendMin, chk_TrendAvg})
        connect(box, &QCheckBox::toggled, this, [this] { UpdateTrendChart(); });
    connect(cbb_TrendSpan, &QComboBox::currentIndexChanged, this, [this] { UpdateTrendChart(); });
    // Index 1 means the average and any other index the maximum; the choice is stored in TAnalysis
    // before the chart is redrawn.
    connect(cbb_TrendRegionValue, &QComboBox::currentIndexChanged, this, [this](int index) {
        fAnalysis.SetRegionSeriesAverage(index == 1);
        UpdateTrendChart();
    });
    connect(cbb_HistogramSource, &QComboBox::currentIndexChanged, this, [this] { UpdateHistogram(); });
    connect(btn_ExportTrend, &QPushButton::clicked, this, [this] {
        const QString file = fChooseExportFile ? fChooseExportFile() : QString();
        if (file.isEmpty())
            return;
        if (!ExportTrend(file))
            QMessageBox::warning(this, windowTitle(), Tr(TText::ExportFailed, fLanguageNum).arg(file));
    });
    connect(chk_Isotherm, &QCheckBox::toggled, this, [this] { ApplyIsotherm(); });
    connect(edt_IsoLow, &QLineEdit::textChanged, this, [this] { ApplyIsotherm(); });
    connect(edt_IsoHigh, &QLineEdit::textChanged, this, [this] { ApplyIsotherm(); });
    connect(chk_Alarm, &QCheckBox::toggled, this, [this] { ApplyAlarm(); });
    connect(edt_AlarmAbove, &QLineEdit::textChanged, this, [this] { ApplyAlarm(); });
    // RebuildReadoutLists clears and refills this list; the guard keeps those passing indices from
    // being applied as alarm choices.
    connect(cbb_AlarmReadout, &QComboBox::currentIndexChanged, this, [this] {
        if (!fRebuilding)
            ApplyAlarm();
    });
}

// The index is clamped to the three spans offered, so an index of -1 on an empty list reads as the
// first span.
double TForm_Analysis::Span() const {
    const int i = std::clamp(cbb_TrendSpan->currentIndex(), 0, 2);
    return kTrendSpans[i];
}

// fRowSlots lists the occupied slots in ascending order and maps each table row to its region
// slot. Example: with regions in slots 0 and 2, rows 0 and 1 map to slots 0 and 2.
void TForm_Analysis::RebuildTable() {
    fRebuilding = true;
    fRowSlots.clear();
    for (int slot = 0; slot < TAnalysis::kMaxRegions; ++slot)
        if (fAnalysis.HasRegion(slot))
            fRowSlots.push_back(slot);
    // Rows beyond the new count are dropped, and rows that remain keep their items.
    tbl_Regions->setRowCount(int(fRowSlots.size()));
    for (size_t row = 0; row < fRowSlots.size(); ++row) {
        const int slot = fRowSlots[row];
        // A row keeps its items while it shows the same region (a name being edited
        // stays open, the trend check box keeps its state); a new region gets new ones.
        QTableWidgetItem *name = tbl_Regions->item(int(row), ColName);
        // The slot is stored in the item's UserRole. Example: remove the region in slot 0 from
        // slots {0, 2}, and row 0 now holds slot 2 while its item still says 0, so the row gets
        // fresh items and its trend box is checked again.
        if (!name || name->data(Qt::UserRole).toInt() != slot) {
            name = new QTableWidgetItem;
            name->setData(Qt::UserRole, slot);
            name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable |
                           Qt::ItemIsUserCheckable);
            name->setCheckState(Qt::Checked);
            tbl_Regions->setItem(int(row), ColName, name);
            for (int c = ColKind; c < ColCount; ++c) {
                auto *cell = new QTableWidgetItem;
                cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                tbl_Regions->setItem(int(row), c, cell);
            }
        }
        // The name is written only when it differs, so an open editor on this cell is left alone.
        if (name->text() != fAnalysis.RegionName(slot))
            name->setText(fAnalysis.RegionName(slot));
        tbl_Regions->item(int(row), ColKind)
            ->setText(RegionKindText(fAnalysis.Region(slot)->Kind, fLanguageNum));
    }
    // The row selection follows TAnalysis::Selected; when that region has no row, the selection is
    // cleared.
    const auto selected = std::find(fRowSlots.begin(), fRowSlots.end(), fAnalysis.Selected());
    if (selected == fRowSlots.end())
        tbl_Regions->clearSelection();
    else if (tbl_Regions->currentRow() != int(selected - fRowSlots.begin()))
        tbl_Regions->selectRow(int(selected - fRowSlots.begin()));
    // fRebuilding is lowered before UpdateTable, which raises and lowers it again for its own
    // writes.
    fRebuilding = false;
    UpdateTable();
}

// The difference readout is refreshed first, then each row's statistics. The helper `set` writes a
// cell only when its text changed, which avoids repaints and itemChanged signals for values that
// stayed the same.
void TForm_Analysis::UpdateTable() {
    fDifference->Refresh(fShownFrame ? fShownFrame() : nullptr);
    // setText emits itemChanged, and the guard keeps the name handler from treating these writes
    // as edits.
    fRebuilding = true;
    for (size_t row = 0; row < fRowSlots.size(); ++row) {
        const TRegionStats &s = fAnalysis.Stats(fRowSlots[row]);
        const auto set = [&](int column, const QString &text) {
            QTableWidgetItem *cell = tbl_Regions->item(int(row), column);
            if (cell && cell->text() != text)
                cell->setText(text);
        };
        // In the unit shown, corrected, as the main window's readouts.
        set(ColMin, s.Valid ? Fixed1(ShownTemp(s.Min)) : QString());
        set(ColMax, s.Valid ? Fixed1(ShownTemp(s.Max)) : QString());
        set(ColAvg, s.Valid ? Fixed1(ShownTemp(s.Average)) : QString());
        const int slot = fRowSlots[row];
        // A region below the measurable size gets a note after its pixel count, and the same note,
        // without the leading space, as the cell's tooltip; the tooltip is empty otherwise.
        const bool small = fAnalysis.BelowMeasurableSize(slot);
        const QString mark =
            small ? QStringLiteral(" (%1)").arg(Tr(TText::BelowMeasurableSize, fLanguageNum)) : QString();
        set(ColSensorPixels, QString::number(s.SensorPixels()) + mark);
        if (QTableWidgetItem *cell = tbl_Regions->item(int(row), ColSensorPixels);
            cell && cell->toolTip() != mark.trimmed())
            cell->setToolTip(mark.trimmed());
        // Each row holds a slot that HasRegion accepted at the last rebuild, so the dereference
        // relies on RegionsChanged arriving before any removal is shown. Emissivity shows two
        // decimals and the reflected value one; "–" marks a region without its own value.
        const TRegion &r = *fAnalysis.Region(slot);
        set(ColEmissivity, r.Emissivity ? QLocale().toString(*r.Emissivity, 'f', 2) : QStringLiteral("–"));
        set(ColReflected, r.Reflected ? Fixed1(*r.Reflected) : QStringLiteral("–"));
    }
    fRebuilding = false;
}

// The current alarm readout and histogram source are remembered before the lists are cleared, then
// found again by their data. A choice whose region is gone falls back to index 0, which is frame
// max or the whole frame.
void TForm_Analysis::RebuildReadoutLists() {
    fRebuilding = true;
    const int alarmSlot = fAnalysis.AlarmReadout();
    cbb_AlarmReadout->clear();
    // Frame max is always the first alarm choice, ahead of the regions.
    cbb_AlarmReadout->addItem(fAnalysis.ReadoutName(TAnalysis::kAlarmFrameMax), TAnalysis::kAlarmFrameMax);
    const QVariant histSlot = cbb_HistogramSource->currentData();
    cbb_HistogramSource->clear();
    cbb_HistogramSource->addItem(Tr(TText::HistogramFrame, fLanguageNum), -1);
    for (int slot : fRowSlots) {
        // A region too small to be measured says so where its maximum is offered.
        const QString small = fAnalysis.BelowMeasurableSize(slot)
                                  ? QStringLiteral(" (%1)").arg(Tr(TText::BelowMeasurableSize, fLanguageNum))
                                  : QString();
        cbb_AlarmReadout->addItem(fAnalysis.ReadoutName(slot) + small, slot);
        cbb_HistogramSource->addItem(fAnalysis.RegionName(slot), slot);
    }
    // The fallback to frame max only changes the list: with fRebuilding raised, ApplyAlarm does
    // not run, so TAnalysis keeps its alarm readout.
    cbb_AlarmReadout->setCurrentIndex(std::max(0, cbb_AlarmReadout->findData(alarmSlot)));
    cbb_HistogramSource->setCurrentIndex(std::max(0, cbb_HistogramSource->findData(histSlot)));
    fRebuilding = false;
}

// Example: with the box checked, a low of "20,0" and a high of "abc", ok is false; the isotherm is
// switched off and the band stays at TAnalysis's previous bounds.
void TForm_Analysis::ApplyIsotherm() {
    double low = 0, high = 0;
    const bool ok = ParseNumber(edt_IsoLow->text(), low) && ParseNumber(edt_IsoHigh->text(), high);
    // A band that cannot be read shows nothing rather than an old band.
    fAnalysis.SetIsotherm(chk_Isotherm->isChecked() && ok, ok ? low : fAnalysis.IsoLow(),
                          ok ? high : fAnalysis.IsoHigh());
}

// As with the isotherm, an unreadable threshold turns the alarm off and keeps the stored
// threshold. An empty readout list, which has no current data, means frame max.
void TForm_Analysis::ApplyAlarm() {
    double threshold = 0;
    const bool ok = ParseNumber(edt_AlarmAbove->text(), threshold);
    const int readout = cbb_AlarmReadout->currentData().isValid() ? cbb_AlarmReadout->currentData().toInt()
                                                                  : TAnalysis::kAlarmFrameMax;
    fAnalysis.SetAlarm(chk_Alarm->isChecked() && ok, ok ? threshold : fAnalysis.AlarmThreshold(), readout);
    UpdateAlarmWarning();
}

// The warning is shown only while the alarm is on and its readout is below the measurable size;
// its text is rewritten only then.
void TForm_Analysis::UpdateAlarmWarning() {
    const int readout = fAnalysis.AlarmReadout();
    const bool warn = fAnalysis.AlarmOn() && fAnalysis.BelowMeasurableSize(readout);
    if (warn)
        lbl_AlarmSizeWarning->setText(
            Tr(TText::AlarmSmallRegion, fLanguageNum).arg(fAnalysis.RegionName(readout)));
    lbl_AlarmSizeWarning->setVisible(warn);
}

// The timer restarts only when the tab is actually redrawn; OnMeasured otherwise keeps calling
// this function, and it returns at once while the tab is hidden.
void TForm_Analysis::RefreshSensorTab() {
    if (!isVisible() || tab_Analysis->currentWidget() != fSensorTab)
        return;
    fSinceSensor.restart();
    const std::shared_ptr<const TMLX90640Published> frame = fShownFrame ? fShownFrame() : nullptr;
    // The tab is told whether the frame on screen is mirrored left to right; without a frame it
    // gets false.
    fSensorTab->Refresh(frame && frame->Mirror_LR);
}

// The file is truncated on open; if not every byte could be written, the partial file is removed
// and the export reports failure.
bool TForm_Analysis::ExportTrend(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The whole history, whatever span the chart shows, with clock times.
    const std::string csv = fAnalysis.TrendHistoryCsv();
    const bool ok = file.write(csv.data(), qint64(csv.size())) == qint64(csv.size());
    file.close();
    if (!ok)
        file.remove();
    return ok;
}

bool TForm_Analysis::ExportProfile(const QString &fileName) {
    // Without a profile line this returns before opening the file, so an existing file is not
    // truncated.
    if (fAnalysis.ProfileSlot() < 0)
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const std::string csv = fAnalysis.ProfileCsv();
    const bool ok = file.write(csv.data(), qint64(csv.size())) == qint64(csv.size());
    file.close();
    if (!ok)
        file.remove();
    return ok;
}

// A hidden window skips all work. A full Refresh runs at most once per kChartRefreshMs and
// includes the table; in between, the table alone is redrawn every kTableRefreshMs.
void TForm_Analysis::OnMeasured() {
    if (!isVisible())
        return;
    if (fSinceSensor.elapsed() >= kSensorRefreshMs)
        RefreshSensorTab();
    if (fSinceCharts.elapsed() >= kChartRefreshMs) {
        Refresh();
    } else if (fSinceTable.elapsed() >= kTableRefreshMs) {
        fSinceTable.restart();
        UpdateTable();
    }
}

// The colour tab is redrawn only while it is current. Both timers restart, because UpdateTable
// runs here as well.
void TForm_Analysis::Refresh() {
    if (tab_Analysis->currentWidget() == fColourTab)
        fColourTab->Refresh();
    fSinceTable.restart();
    fSinceCharts.restart();
    UpdateTable();
    UpdateTrendChart();
    UpdateHistogram();
    UpdateProfileChart();
}

namespace {

// The axis's ticks on round values (1, 2, 5 x 10^n) within its range, at most
// `maxTicks`, with as many decimals as the step needs.
void RoundTicksOn(QValueAxis *axis, int maxTicks) {
    // A step of zero or less from RoundTickStep leaves the axis unchanged.
    const double step = RoundTickStep(axis->min(), axis->max(), maxTicks);
    if (step <= 0.0)
        return;
    axis->setTickType(QValueAxis::TicksDynamic);
    // Anchoring at 0 puts the ticks on whole multiples of the step.
    axis->setTickAnchor(0.0);
    axis->setTickInterval(step);
    // Examples: step 2 gives 0 decimals, step 0.5 gives 1, and step 0.01 gives 2. The 1e-9 keeps
    // log10 from landing just below -2 through rounding, which would give 3.
    const int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    axis->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f"));
}

}  // namespace

// Only samples within the chosen span are plotted, thinned to at most about kMaxTrendPoints per
// series. All shown series share one Y range.
void TForm_Analysis::UpdateTrendChart() {
    const TTrendBuffer &trend = fAnalysis.Trend();
    const size_t first = trend.FirstWithin(Span());
    const size_t n = trend.Size() - first;
    // Example: n = 1000 gives a stride of (1000 + 299) / 300 = 4, so 250 points; for n of 300 or
    // fewer the stride is 1.
    const size_t stride = std::max<size_t>(1, (n + kMaxTrendPoints - 1) / kMaxTrendPoints);
    double lo = INFINITY, hi = -INFINITY;
    std::vector<QList<QPointF>> points(size_t(TAnalysis::kSeriesCount));
    for (int s = 0; s < TAnalysis::kSeriesCount; ++s) {
        bool shown = false;
        if (s == TAnalysis::SeriesFrameMax)
            shown = chk_TrendMax->isChecked();
        else if (s == TAnalysis::SeriesFrameMin)
            shown = chk_TrendMin->isChecked();
        else if (s == TAnalysis::SeriesFrameAvg)
            shown = chk_TrendAvg->isChecked();
        else {
            // A region series is shown only if its slot has a table row and the check box in that
            // row's name cell is checked.
            const int slot = s - TAnalysis::SeriesRegion0;
            const auto row = std::find(fRowSlots.begin(), fRowSlots.end(), slot);
            shown = row != fRowSlots.end() &&
                    tbl_Regions->item(int(row - fRowSlots.begin()), ColName)->checkState() == Qt::Checked;
        }
        if (!shown)
            continue;
        QList<QPointF> &line = points[size_t(s)];
        line.reserve(qsizetype(n / stride + 2));
        for (size_t i = first; i < trend.Size(); i += stride) {
            const double v = trend.Value(i, size_t(s));
            // A sample with no reading adds no point, so the line joins its neighbours across the
            // gap.
            if (std::isnan(v))
                continue;
            line.append(QPointF(trend.Time(i), v));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // A series lays out all its points again when its points change and again when
    // an axis moves: emptied first, the series are laid out once, after the axes.
    for (QLineSeries *series : fTrendSeries)
        if (series->count() > 0)
            series->clear();
    // With no samples, the axis ends at the span itself.
    const double end = trend.Size() ? trend.Time(trend.Size() - 1) : Span();
    // Example: with a span of 60 the axis runs 0..60 for end 45, and 40..100 for end 100.
    fTrendX->setRange(std::max(0.0, end - Span()), std::max(end, Span()));
    RoundTicksOn(fTrendX, 7);
    // With no points in any shown series, the Y axis keeps its previous range.
    if (std::isfinite(lo) && std::isfinite(hi)) {
        // Example: lo 21.3 and hi 35.8 give a range of 20..37.
        fTrendY->setRange(std::floor(lo - 1.0), std::ceil(hi + 1.0));
        RoundTicksOn(fTrendY, 7);
    }
    for (int s = 0; s < TAnalysis::kSeriesCount; ++s) {
        QLineSeries *series = fTrendSeries[size_t(s)];
        // The legend is laid out again on every change of a name or a visibility.
        const QString name = fAnalysis.SeriesName(s);
        if (series->name() != name)
            series->setName(name);
        // A series with no points is hidden and not fed with data; a visibility change is made
        // only when the state actually differs.
        const bool visible = !points[size_t(s)].isEmpty();
        if (visible)
            series->replace(points[size_t(s)]);
        if (series->isVisible() != visible)
            series->setVisible(visible);
    }
}

// Without a frame the histogram is left as it was.
void TForm_Analysis::UpdateHistogram() {
    const std::shared_ptr<const TMLX90640Published> frame = fShownFrame ? fShownFrame() : nullptr;
    if (!frame)
        return;
    // With data -1, or any slot that HasRegion rejects, the whole frame is counted.
    const int slot =
        cbb_HistogramSource->currentData().isValid() ? cbb_HistogramSource->currentData().toInt() : -1;
    std::vector<double> values;
    if (fAnalysis.HasRegion(slot)) {
        const TPictureValues &pic = frame->Picture;
        // Region pixels are read only when the picture holds at least Width × Height temperatures.
        if (pic.Temps.size() >= size_t(pic.Width) * size_t(pic.Height))
            ForEachRegionPixel(*fAnalysis.Region(slot), pic.Width, pic.Height,
                               [&](int x, int y) { values.push_back(pic.Temperature(x, y)); });
    } else {
        // 768 is the MLX90640's 32 × 24 pixels.
        values.reserve(768);
        for (const auto &column : frame->Pixs_Origin)
            for (const TPixel &px : column)
                values.push_back(px.Temperature);
    }
    const THistogram h = MakeHistogram(values);
    QList<QPointF> steps;
    // top starts at 1, so an empty histogram still gives the range lines and the count axis some
    // height.
    int top = 1;
    // Each bin is one unit wide and drawn as a flat top. Example: FirstBin 20 with counts {3, 5}
    // gives the points (20,3), (21,3), (21,5), (22,5).
    for (size_t k = 0; k < h.Counts.size(); ++k) {
        const double left = h.FirstBin + double(k);
        steps.append(QPointF(left, h.Counts[k]));
        steps.append(QPointF(left + 1.0, h.Counts[k]));
        top = std::max(top, h.Counts[k]);
    }
    fHistUpper->replace(steps);
    const double lower = frame->Temperature_LowerLimit, upper = frame->Temperature_UpperLimit;
    // The colour range is drawn as two vertical lines from 0 up to the tallest bin.
    fRangeLow->replace({QPointF(lower, 0), QPointF(lower, top)});
    fRangeHigh->replace({QPointF(upper, 0), QPointF(upper, top)});
    // The X range covers both the bins and the colour range, padded by one unit after rounding
    // outward; an empty or non-finite span falls back to 0..1.
    double x0 = std::min(lower, double(h.FirstBin));
    double x1 = std::max(upper, double(h.FirstBin + int(h.Counts.size())));
    if (!std::isfinite(x0) || !std::isfinite(x1) || x1 <= x0) {
        x0 = 0;
        x1 = 1;
    }
    fHistX->setRange(std::floor(x0) - 1.0, std::ceil(x1) + 1.0);
    RoundTicksOn(fHistX, 8);
    // The count axis moves in steps of 1, 2 and 5 times a power of ten, so that its
    // labels are not laid out again at every redraw for a count that moved by one.
    fHistY->setRange(0, NiceCeiling(top * 1.1));
    RoundTicksOn(fHistY, 6);
}

// The label and the export button follow whether a profile line exists.
void TForm_Analysis::UpdateProfileChart() {
    const int slot = fAnalysis.ProfileSlot();
    lbl_Profile->setText(slot >= 0 ? fAnalysis.RegionName(slot) : Tr(TText::NoProfileLine, fLanguageNum));
    btn_ExportProfile->setEnabled(slot >= 0);
    QList<QPointF> points;
    double lo = INFINITY, hi = -INFINITY, length = 0.0;
    for (const TProfilePoint &p : fAnalysis.Profile()) {
        // The length comes from the last point even when its temperature is NaN, so the axis spans
        // the whole line.
        length = p.Distance;
        if (std::isnan(p.Temperature))
            continue;  // a gap in the line, not a zero
        points << QPointF(p.Distance, p.Temperature);
        lo = std::min(lo, p.Temperature);
        hi = std::max(hi, p.Temperature);
    }
    fProfileSeries->replace(points);
    // With no readable points, the series is emptied but both axes keep their old ranges.
    if (points.isEmpty())
        return;
    fProfileX->setRange(0.0, std::max(1.0, length));
    RoundTicksOn(fProfileX, 8);
    // The pad is 5 % of the range, at least 0.5. Example: 20..30 gives 19.5..30.5, and 20..60
    // gives 18..62.
    const double pad = std::max(0.5, (hi - lo) * 0.05);
    fProfileY->setRange(lo - pad, hi + pad);
    RoundTicksOn(fProfileY, 8);
}
