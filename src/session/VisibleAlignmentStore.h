#pragma once
// The visible camera's alignments, kept per module, camera and distance preset ("1 m",
// "3 m": parallax moves the visible picture with the distance of what is looked at).
//
// Stored as one small JSON file (Qt Core's reader and writer):
//
//     { "format": "korvale-visible-alignments", "version": 1,
//       "alignments": [ { "module": "…", "camera": "/dev/video0", "distance": "1 m",
//                         "scale": 0.05, "offsetX": 0, "offsetY": 0, "quarterTurns": 0,
//                         "fineDegrees": 0, "mirror": false,
//                         "visibleWidth": 640, "visibleHeight": 480 }, … ] }
//
// JSON rather than QSettings' INI: the reader reports where a damaged file goes
// wrong, every value has a type to check, and a camera's name (a device path, a
// pipeline with '/', ',' and '=') is an ordinary string rather than a group key that
// INI would have to escape. A file with anything wrong in it is refused as a whole,
// with a message; the store then keeps what it had.

#include "fusion/Alignment.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One alignment as a JSON object (the keys above from "scale" on), and back: false
// with a message for a value missing, of the wrong type or not a valid alignment.
QJsonObject AlignmentToJson(const fusion::TAlignment &a);
bool AlignmentFromJson(const QJsonObject &o, fusion::TAlignment &out, QString *error);
// The object of a JSON file of alignments that names its `format` and `version`;
// nullopt with the reason in *error (not JSON, `notThisFormat`, another version).
std::optional<QJsonObject> AlignmentsJsonObject(const QByteArray &json, const char *format, int version,
                                                const QString &notThisFormat, QString *error);
// Writes `json` to `path` whole or not at all; false with "path: reason" in *error.
bool SaveAlignmentsFile(const QString &path, const QByteArray &json, QString *error);

struct TAlignmentKey {
    QString module;    // the module's identity (e.g. its serial number)
    QString camera;    // the camera: its device path or pipeline
    QString distance;  // the distance preset's name, e.g. "1 m"

    bool operator==(const TAlignmentKey &) const = default;
};

class TVisibleAlignmentStore {
public:
    // A file that does not exist is an empty store (true). False with a message for a
    // file that cannot be read or is not a valid store; the store is then unchanged.
    bool Load(const QString &path, QString *error);
    // Written in one step (a new file renamed over the old one).
    bool Save(const QString &path, QString *error) const;

    // The same as Load and Save, from and to memory.
    bool FromJson(const QByteArray &json, QString *error);
    QByteArray ToJson() const;

    bool Find(const TAlignmentKey &key, fusion::TAlignment &out) const;
    // False with a message (and nothing stored) for an alignment that is not valid or
    // a key with an empty camera or distance.
    bool Put(const TAlignmentKey &key, const fusion::TAlignment &alignment, QString *error);
    bool Remove(const TAlignmentKey &key);
    // The distance presets stored for a module's camera, in the order they were added.
    QStringList Distances(const QString &module, const QString &camera) const;
    int Count() const { return static_cast<int>(fEntries.size()); }

private:
    struct TEntry {
        TAlignmentKey key;
        fusion::TAlignment alignment;
    };
    std::vector<TEntry> fEntries;
};
