/*
 * Reads and writes the JSON file of visible-camera alignments and keeps the entries as a list
 * searched by key. Loading goes Load, then FromJson, then AlignmentsJsonObject for the envelope
 * (format name and version). Each entry then has its three key strings read, AlignmentFromJson for
 * the numbers, KeyUsable and a duplicate check. Entries are built in a scratch vector and replace
 * fEntries only once every one has passed. Saving goes ToJson, then SaveAlignmentsFile. Put and
 * Remove change only memory: nothing reaches the disk until Save is called.
 */
#include "session/VisibleAlignmentStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char *kFormat = "korvale-visible-alignments";
constexpr int kVersion = 1;
// Load refuses a file larger than 4 MiB before reading it into memory.
constexpr qint64 kMostBytes = 4 * 1024 * 1024;

// The module may be empty; only the camera and the distance must hold more than blanks, so a
// camera of " " is refused.
bool KeyUsable(const TAlignmentKey &key, QString *error) {
    if (key.camera.trimmed().isEmpty() || key.distance.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("an alignment needs a camera and a distance preset");
        return false;
    }
    return true;
}

}  // namespace

// The integer fields go out as JSON numbers, which AlignmentFromJson reads back through its
// whole-number check.
QJsonObject AlignmentToJson(const fusion::TAlignment &a) {
    return QJsonObject{
        {QStringLiteral("scale"), a.scale},
        {QStringLiteral("offsetX"), a.offsetX},
        {QStringLiteral("offsetY"), a.offsetY},
        {QStringLiteral("quarterTurns"), a.quarterTurns},
        {QStringLiteral("fineDegrees"), a.fineDegrees},
        {QStringLiteral("mirror"), a.mirror},
        {QStringLiteral("visibleWidth"), a.visibleWidth},
        {QStringLiteral("visibleHeight"), a.visibleHeight},
    };
}

// Works on a local copy and assigns `out` only at the end, so `out` keeps its old value on any
// failure.
bool AlignmentFromJson(const QJsonObject &o, fusion::TAlignment &out, QString *error) {
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    fusion::TAlignment a;
    // A missing key gives an undefined value, which is not a double, so an absent field is refused
    // like a wrong one.
    for (auto [name, target] : {std::pair{"scale", &a.scale}, std::pair{"offsetX", &a.offsetX},
                                std::pair{"offsetY", &a.offsetY}, std::pair{"fineDegrees", &a.fineDegrees}}) {
        const QJsonValue d = o.value(QLatin1String(name));
        if (!d.isDouble())
            return fail(QStringLiteral("\"%1\" must be a number").arg(QLatin1String(name)));
        *target = d.toDouble();
    }
    for (auto [name, target] :
         {std::pair{"quarterTurns", &a.quarterTurns}, std::pair{"visibleWidth", &a.visibleWidth},
          std::pair{"visibleHeight", &a.visibleHeight}}) {
        const QJsonValue d = o.value(QLatin1String(name));
        const double x = d.toDouble(NAN);
        // 2.5 fails the floor test. The 1e6 bound keeps the cast to int in range, because 3e9
        // would not fit. The isDouble test is checked first, so the NaN default never gets that
        // far.
        if (!d.isDouble() || x != std::floor(x) || std::abs(x) > 1e6)
            return fail(QStringLiteral("\"%1\" must be a whole number").arg(QLatin1String(name)));
        *target = static_cast<int>(x);
    }
    // The field must be a JSON boolean: 0 or "false" are refused, not converted.
    const QJsonValue mirror = o.value(QLatin1String("mirror"));
    if (!mirror.isBool())
        return fail(QStringLiteral("\"mirror\" must be true or false"));
    a.mirror = mirror.toBool();
    std::string why;
    // The checks above only say that each value is well formed. ValidAlignment judges the
    // alignment as a whole, and its message is passed on as it stands.
    if (!fusion::ValidAlignment(a, &why))
        return fail(QString::fromStdString(why));
    out = a;
    return true;
}

bool TVisibleAlignmentStore::Load(const QString &path, QString *error) {
    QFile file(path);
    // No file yet counts as an empty store and succeeds, but any entries already held are dropped.
    if (!file.exists()) {
        fEntries.clear();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // A 5 MiB file is refused here, before readAll.
    if (file.size() > kMostBytes) {
        if (error)
            *error = QStringLiteral("%1: too large for a file of alignments").arg(path);
        return false;
    }
    QString message;
    // FromJson's message has no path; it gets one here, e.g. "path: alignment 3: not an object".
    if (!FromJson(file.readAll(), &message)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, message);
        return false;
    }
    return true;
}

// Takes the format name and version as arguments rather than this file's constants, and checks
// only the envelope, not the list inside.
std::optional<QJsonObject> AlignmentsJsonObject(const QByteArray &json, const char *format, int version,
                                                const QString &notThisFormat, QString *error) {
    auto fail = [&](const QString &message) -> std::optional<QJsonObject> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // The offset is a byte position in `json`, so the message points to where a damaged file goes
    // wrong.
    if (parseError.error != QJsonParseError::NoError)
        return fail(
            QStringLiteral("not JSON (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset));
    // doc.object() of an array document is an empty object, so reading root first does no harm;
    // the isObject test still decides.
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value(QLatin1String("format")).toString() != QLatin1String(format))
        return fail(notThisFormat);
    // A missing or non-numeric version reads as -1, which fails the comparison for version 1 and
    // is reported as an unknown version.
    if (root.value(QLatin1String("version")).toInt(-1) != version)
        return fail(
            QStringLiteral("alignments of an unknown version (this program reads version %1)").arg(version));
    return root;
}

bool SaveAlignmentsFile(const QString &path, const QByteArray &json, QString *error) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it over `path` only in commit(). The ||
    // chain stops at the first failure, and the destructor discards the uncommitted data, leaving
    // the old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool TVisibleAlignmentStore::Save(const QString &path, QString *error) const {
    return SaveAlignmentsFile(path, ToJson(), error);
}

// The store changes only when every step below succeeds; the envelope's errors come straight from
// AlignmentsJsonObject.
bool TVisibleAlignmentStore::FromJson(const QByteArray &json, QString *error) {
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const std::optional<QJsonObject> root = AlignmentsJsonObject(
        json, kFormat, kVersion, QStringLiteral("not a file of visible-camera alignments"), error);
    if (!root)
        return false;
    const QJsonValue list = root->value(QLatin1String("alignments"));
    if (!list.isArray())
        return fail(QStringLiteral("no list of alignments"));
    // Entries gather here and replace fEntries only after the whole list has passed, so one bad
    // entry keeps the old store.
    std::vector<TEntry> entries;
    int n = 0;
    for (const QJsonValue &v : list.toArray()) {
        // Entries are counted from 1 in messages: a failure in the third entry starts with
        // "alignment 3: ".
        ++n;
        const QString where = QStringLiteral("alignment %1: ").arg(n);
        if (!v.isObject())
            return fail(where + QStringLiteral("not an object"));
        const QJsonObject o = v.toObject();
        TEntry e;
        for (auto [name, target] : {std::pair{"module", &e.key.module}, std::pair{"camera", &e.key.camera},
                                    std::pair{"distance", &e.key.distance}}) {
            const QJsonValue s = o.value(QLatin1String(name));
            if (!s.isString())
                return fail(where + QStringLiteral("\"%1\" must be text").arg(QLatin1String(name)));
            *target = s.toString();
        }
        QString why;
        if (!AlignmentFromJson(o, e.alignment, &why))
            return fail(where + why);
        QString keyError;
        if (!KeyUsable(e.key, &keyError))
            return fail(where + keyError);
        // Two entries with the same module, camera and distance refuse the file, because Find and
        // Put would only ever reach the first of them.
        if (std::any_of(entries.begin(), entries.end(), [&](const TEntry &x) { return x.key == e.key; }))
            return fail(where +
                        QStringLiteral("a second alignment for the same module, camera and distance"));
        entries.push_back(e);
    }
    fEntries = std::move(entries);
    return true;
}

QByteArray TVisibleAlignmentStore::ToJson() const {
    QJsonArray list;
    // Entries are written in fEntries' order, which FromJson keeps, so Distances lists presets in
    // the same order after a save and a reload.
    for (const TEntry &e : fEntries) {
        QJsonObject o = AlignmentToJson(e.alignment);
        o.insert(QStringLiteral("module"), e.key.module);
        o.insert(QStringLiteral("camera"), e.key.camera);
        o.insert(QStringLiteral("distance"), e.key.distance);
        list.append(o);
    }
    // Written with the same format name and version that AlignmentsJsonObject checks when the file
    // is loaded.
    const QJsonObject root{{QStringLiteral("format"), QLatin1String(kFormat)},
                           {QStringLiteral("version"), kVersion},
                           {QStringLiteral("alignments"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// A linear search. Keys stay unique in fEntries because FromJson refuses duplicates and Put
// replaces an existing entry in place.
bool TVisibleAlignmentStore::Find(const TAlignmentKey &key, fusion::TAlignment &out) const {
    for (const TEntry &e : fEntries)
        if (e.key == key) {
            out = e.alignment;
            return true;
        }
    return false;
}

// Both checks run before any change, so a refused Put leaves fEntries untouched.
bool TVisibleAlignmentStore::Put(const TAlignmentKey &key, const fusion::TAlignment &alignment,
                                 QString *error) {
    std::string why;
    if (!fusion::ValidAlignment(alignment, &why)) {
        if (error)
            *error = QString::fromStdString(why);
        return false;
    }
    if (!KeyUsable(key, error))
        return false;
    // An existing key keeps its place in the list, and only new keys go to the end; this gives
    // Distances its order of first adding.
    for (TEntry &e : fEntries)
        if (e.key == key) {
            e.alignment = alignment;
            return true;
        }
    fEntries.push_back({key, alignment});
    return true;
}

// Removes the one entry with this key; false when there was none.
bool TVisibleAlignmentStore::Remove(const TAlignmentKey &key) {
    const auto it =
        std::find_if(fEntries.begin(), fEntries.end(), [&](const TEntry &e) { return e.key == key; });
    if (it == fEntries.end())
        return false;
    fEntries.erase(it);
    return true;
}

// Module and camera must match exactly, so letter case and blanks count.
QStringList TVisibleAlignmentStore::Distances(const QString &module, const QString &camera) const {
    QStringList out;
    for (const TEntry &e : fEntries)
        if (e.key.module == module && e.key.camera == camera)
            out << e.key.distance;
    return out;
}
