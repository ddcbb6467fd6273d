#pragma once
// Where the program saves snapshots and recordings.
//
// - The folder "Photos" beside the program file, when it exists (a program run from
//   its build or unpacked folder; the user creates the folder to turn saving on).
// - Otherwise, when the program's folder can be written, nowhere: saving stays off
//   until the user creates "Photos".
// - Otherwise (an installed program: in a folder the user cannot write, or in one of
//   the system's program folders, which an administrator can write but where no
//   picture belongs), the folder "Korvale" in the user's pictures folder, created on
//   first use.

#include <QString>
#include <QStringList>

#include <functional>

struct TSaveFolder {
    QString Path;   // the folder, without a trailing "/"; empty when there is none
    QString Error;  // why there is none, for the user; empty when Path is set

    bool Ok() const { return Error.isEmpty(); }
};

// Whether the running user may create files in `folder`.
using TFolderWritable = std::function<bool(const QString &folder)>;

// The system's answer (access(2) with W_OK).
bool FolderIsWritable(const QString &folder);

// Picks the folder as above. `programFolder` is the program file's folder (with or
// without a trailing "/"), `picturesFolder` the user's pictures folder; creates
// "Korvale" in it when that is the choice and it does not exist yet.
TSaveFolder PickSaveFolder(const QString &programFolder, const QString &picturesFolder,
                           const TFolderWritable &isWritable = FolderIsWritable);

// Whether `folder` is one of the system's program folders (/usr and below, /bin,
// /sbin), where a package installs the program.
bool IsSystemProgramFolder(const QString &folder);

// The user's pictures folder (Qt's PicturesLocation); empty when there is none.
QString UserPicturesFolder();

// A file of a stem: "<stem>.<extension>", or "<stem><extension>" for an extension
// that begins with "-" (a companion such as a snapshot's "-visible.jpg").
QString StemFilePath(const QString &stemPath, const QString &extension);

// Takes the first free stem for a set of files that belong together (a snapshot's
// ".jpg" and ".txt", a recording's ".kvc"): "<stem>", then "<stem>_2", "<stem>_3", …
// A stem is free when none of its files (StemFilePath) exists; its files are
// then created empty, each exclusively (O_EXCL), so two snapshots in the same second,
// or two programs saving into one folder, never share or overwrite a file. The files
// are meant to be written over by their writers. Returns the stem's path (`folder`,
// "/", the stem, without an extension); empty with the system's reason in *error when
// the folder takes no file.
QString ReserveFreshStem(const QString &folder, const QString &stem, const QStringList &extensions,
                         QString *error);
// Removes those of the stem's files that are still empty (a save that failed or wrote
// nothing into them).
void ReleaseEmptyFiles(const QString &stemPath, const QStringList &extensions);
