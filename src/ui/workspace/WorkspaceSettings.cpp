/*
 * Keeps the workspace in a QSettings INI file: a damaged file is renamed out of the way before it
 * is read, the named controls under a widget are written and put back by object name, and an
 * analysis' regions and alarm are written as a compact array and read back with every value
 * checked. Callers choose the group first (ModuleSettingsGroup gives one per port), and the save
 * and restore functions then read and write keys relative to it. Restoring goes through the
 * controls' and the analysis' own setters, so what those emit on a change reaches their listeners.
 */
#include "ui/workspace/WorkspaceSettings.h"

#include "analysis/Region.h"
#include "ui/analysis/Analysis.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QValidator>

#include <cmath>
#include <vector>

namespace {

// The module picture's size in pixels: a restored region's x must be below the width and its y
// below the height.
constexpr int kPictureWidth = 512;
constexpr int kPictureHeight = 384;

// Every widget of type W anywhere under root, since findChildren searches recursively. Unnamed
// widgets are dropped because they could not key a setting, and so are Qt's own inner widgets,
// whose names begin with qt_.
template <class W>
QList<W *> NamedControls(const QWidget &root) {
    QList<W *> out;
    for (W *w : root.findChildren<W *>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            out << w;
    return out;
}

// What the user could have typed: what the validator takes, and a number where the
// box holds a number (the display options' boxes are all numeric).
bool Acceptable(const QLineEdit *edit, QString text) {
    // When the box has a validator, it alone decides.
    if (const QValidator *v = edit->validator()) {
        int pos = 0;
        return v->validate(text, pos) == QValidator::Acceptable;
    }
    // Without a validator, the box's current text decides. If it parses as a number (say "35"),
    // the new text must be a finite number, so "abc" or "inf" is refused; a box holding a
    // non-number such as "" takes any text.
    bool wasNumber = false, isNumber = false;
    edit->text().toDouble(&wasNumber);
    const double value = text.toDouble(&isNumber);
    return !wasNumber || (isNumber && std::isfinite(value));
}

}  // namespace

// The path is in the user's generic configuration folder; the folder is not created here.
QString DefaultWorkspaceSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/korvale/workspace.ini");
}

QString SetAsideDamagedSettings(const QString &file) {
    const QFileInfo info(file);
    if (!info.exists())
        return {};
    // Something that exists but is a folder or cannot be read counts as damaged without being
    // opened.
    bool damaged = !info.isFile() || !info.isReadable();
    if (!damaged) {
        QSettings settings(file, QSettings::IniFormat);
        // A file that parses but lacks the Workspace/Format key reads as 0, so it counts as
        // damaged, as does one that carries another format number.
        damaged = settings.status() != QSettings::NoError ||
                  settings.value(QStringLiteral("Workspace/Format")).toInt() != kWorkspaceSettingsFormat;
    }
    if (!damaged)
        return {};
    const QString aside = file + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    // QFile::rename does not overwrite, so a leftover with the same second-resolution name is
    // removed first.
    QFile::remove(aside);
    // If the rename fails, the file stays where it is. The caller gets a notice either way, and an
    // empty text only when nothing was wrong.
    if (!QFile::rename(file, aside))
        return QStringLiteral("The settings file %1 is damaged and could not be set aside; defaults are used")
            .arg(file);
    return QStringLiteral("The settings file was damaged: kept as %1, defaults loaded").arg(aside);
}

void SaveControls(QSettings &settings, const QWidget &root) {
    for (QCheckBox *c : NamedControls<QCheckBox>(root))
        settings.setValue(c->objectName(), c->isChecked());
    // An editable list stores its text and is restored by finding that exact text; a fixed list
    // stores its index.
    for (QComboBox *c : NamedControls<QComboBox>(root))
        settings.setValue(c->objectName(),
                          c->isEditable() ? QVariant(c->currentText()) : QVariant(c->currentIndex()));
    // The line edit inside an editable list is skipped, since the list's own text already covers
    // it.
    for (QLineEdit *e : NamedControls<QLineEdit>(root))
        if (!qobject_cast<QComboBox *>(e->parentWidget()))
            settings.setValue(e->objectName(), e->text());
}

void RestoreControls(QSettings &settings, QWidget &root) {
    for (QCheckBox *c : NamedControls<QCheckBox>(root)) {
        const QVariant v = settings.value(c->objectName());
        // A disabled check box keeps its state, whatever is stored.
        if (v.isValid() && c->isEnabled())
            c->setChecked(v.toBool());
    }
    for (QComboBox *c : NamedControls<QComboBox>(root)) {
        const QVariant v = settings.value(c->objectName());
        if (!v.isValid())
            continue;
        // When the stored value gives no index (a text not in the list, a non-number), the index
        // stays -1 and is skipped below.
        int index = -1;
        if (c->isEditable()) {
            index = c->findText(v.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        } else {
            bool ok = false;
            index = v.toInt(&ok);
            if (!ok)
                index = -1;
        }
        // An index past the end, such as 7 in a five-entry list, is dropped. The current index is
        // not set again, so its handler does not run twice.
        if (index < 0 || index >= c->count() || index == c->currentIndex())
            continue;
        // As a pick from the drop-down: the list's handler runs.
        c->setCurrentIndex(index);
        // setCurrentIndex alone never emits activated, which Qt sends only for picks made by the
        // user.
        emit c->activated(index);
    }
    // Edit boxes come last, so any text a list's handler wrote into one is then replaced by that
    // box's stored text.
    for (QLineEdit *e : NamedControls<QLineEdit>(root)) {
        if (qobject_cast<QComboBox *>(e->parentWidget()))
            continue;
        const QVariant v = settings.value(e->objectName());
        // A text equal to the current one is not set again, so textChanged listeners see no
        // change.
        if (!v.isValid() || v.toString() == e->text() || !Acceptable(e, v.toString()))
            continue;
        e->setText(v.toString());
    }
}

// Only occupied slots are written, as rows 0, 1, and so on. Each row records its slot, so regions
// in slots 0 and 3 come back in slots 0 and 3.
void SaveAnalysis(QSettings &settings, const TAnalysis &analysis) {
    settings.beginWriteArray(QStringLiteral("regions"));
    int row = 0;
    for (int slot = 0; slot < TAnalysis::kMaxRegions; ++slot) {
        const std::optional<TRegion> &r = analysis.Region(slot);
        if (!r)
            continue;
        settings.setArrayIndex(row++);
        settings.setValue(QStringLiteral("slot"), slot);
        settings.setValue(QStringLiteral("kind"), int(r->Kind));
        // A, B; a polygon's corners in order.
        QStringList points;
        if (r->Kind == RK_Polygon)
            for (const TRegionPoint &p : r->Points)
                points << QString::number(p.x) << QString::number(p.y);
        else
            points << QString::number(r->A.x) << QString::number(r->A.y) << QString::number(r->B.x)
                   << QString::number(r->B.y);
        // A box or line gives four numbers, such as "10,20,100,80"; a polygon with three corners
        // gives six.
        settings.setValue(QStringLiteral("points"), points.join(QLatin1Char(',')));
        settings.setValue(QStringLiteral("name"), QString::fromStdString(r->Name));
        // An unset value is stored as an invalid QVariant, which RestoreAnalysis reads back as
        // unset.
        settings.setValue(QStringLiteral("emissivity"),
                          r->Emissivity ? QVariant(*r->Emissivity) : QVariant());
        settings.setValue(QStringLiteral("reflected"), r->Reflected ? QVariant(*r->Reflected) : QVariant());
    }
    settings.endArray();
    settings.setValue(QStringLiteral("alarm/on"), analysis.AlarmOn());
    settings.setValue(QStringLiteral("alarm/threshold"), analysis.AlarmThreshold());
    settings.setValue(QStringLiteral("alarm/readout"), analysis.AlarmReadout());
}

void RestoreAnalysis(QSettings &settings, TAnalysis &analysis) {
    // Rows beyond kMaxRegions are ignored. A row that fails any check below is skipped on its own,
    // and the other rows are still restored.
    const int count = settings.beginReadArray(QStringLiteral("regions"));
    for (int i = 0; i < count && i < TAnalysis::kMaxRegions; ++i) {
        settings.setArrayIndex(i);
        bool ok = false;
        // Here ok tells whether the slot was a number; it is reused for each coordinate below.
        const int slot = settings.value(QStringLiteral("slot")).toInt(&ok);
        const int kind = settings.value(QStringLiteral("kind")).toInt();
        const QStringList points =
            settings.value(QStringLiteral("points")).toString().split(QLatin1Char(','));
        const bool polygon = kind == RK_Polygon;
        // A box or line needs exactly four numbers. A polygon needs an even count, two per corner,
        // for kMinPolygonCorners up to kMaxPolygonCorners corners.
        if (!ok || slot < 0 || slot >= TAnalysis::kMaxRegions || kind < RK_Box || kind > RK_Polygon ||
            (polygon ? points.size() % 2 != 0 || points.size() < 2 * kMinPolygonCorners ||
                           points.size() > 2 * kMaxPolygonCorners
                     : points.size() != 4))
            continue;
        std::vector<int> v(size_t(points.size()));
        bool inside = true;
        for (qsizetype k = 0; k < points.size(); ++k) {
            v[size_t(k)] = points[k].toInt(&ok);
            // Even positions are x and odd ones y, so x = 511 is kept and x = 512 refused.
            const int limit = k % 2 == 0 ? kPictureWidth : kPictureHeight;
            inside = inside && ok && v[size_t(k)] >= 0 && v[size_t(k)] < limit;
        }
        if (!inside)
            continue;
        TRegion region;
        if (polygon) {
            std::vector<TRegionPoint> corners;
            for (size_t k = 0; k + 1 < v.size(); k += 2)
                corners.push_back({v[k], v[k + 1]});
            // A polygon is built by MakePolygon from its corner pairs; a box or line only gets its
            // kind and two points.
            region = MakePolygon(corners);
        } else {
            region.Kind = TRegionKind(kind);
            region.A = {v[0], v[1]};
            region.B = {v[2], v[3]};
        }
        // The name is cut to its first 64 characters.
        region.Name = settings.value(QStringLiteral("name")).toString().left(64).toStdString();
        // An absent, non-numeric, infinite or out-of-range value leaves the setting unset rather
        // than clamped.
        const auto number = [&](const char *key, double lo, double hi) -> std::optional<double> {
            const QVariant value = settings.value(QLatin1String(key));
            bool good = false;
            const double d = value.toDouble(&good);
            if (!value.isValid() || !good || !std::isfinite(d) || d < lo || d > hi)
                return std::nullopt;
            return d;
        };
        region.Emissivity = number("emissivity", kMinEmissivity, kMaxEmissivity);
        region.Reflected = number("reflected", kMinReflected, kMaxReflected);
        analysis.PutRegion(slot, region);
    }
    settings.endArray();
    bool ok = false;
    const double threshold = settings.value(QStringLiteral("alarm/threshold")).toDouble(&ok);
    const int readout = settings.value(QStringLiteral("alarm/readout")).toInt();
    // The alarm changes only when the threshold is a finite number and the readout lies in the
    // accepted range; otherwise the analysis keeps its current alarm.
    if (ok && std::isfinite(threshold) && readout >= TAnalysis::kAlarmFrameMax &&
        readout < TAnalysis::kMaxRegions)
        analysis.SetAlarm(settings.value(QStringLiteral("alarm/on")).toBool(), threshold, readout);
}

QString ModuleSettingsGroup(const QString &port) {
    // An empty port becomes "none". Percent-encoding turns "/dev/ttyUSB0" into "%2Fdev%2FttyUSB0",
    // leaving only letters, digits, "-._~" and %-escapes.
    return QStringLiteral("Module_") +
           QString::fromLatin1(QUrl::toPercentEncoding(port.isEmpty() ? QStringLiteral("none") : port));
}
