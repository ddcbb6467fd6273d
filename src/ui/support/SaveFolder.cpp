/*
 * Chooses the folder for saved files and reserves file names in it. PickSaveFolder tries three
 * cases in order: a Photos folder beside the program, a writable non-system program folder (which
 * yields only an explanation), and a Korvale folder in the user's pictures folder. The writability
 * test is passed in, and FolderIsWritable gives the system's answer. ReserveFreshStem claims a set
 * of companion files by creating each one empty with O_EXCL, and ReleaseEmptyFiles removes those a
 * later save left empty.
 */
#include "ui/support/SaveFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A failure has an empty Path and a non-empty reason, so Ok() is false.
TSaveFolder Failure(const QString &why) {
    return TSaveFolder{QString(), why};
}

}  // namespace

bool FolderIsWritable(const QString &folder) {
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

bool IsSystemProgramFolder(const QString &folder) {
    const QString path = QDir::cleanPath(folder);
    for (const char *system : {"/usr", "/bin", "/sbin"}) {
        const QString root = QLatin1String(system);
        // Matching the root or the root plus "/" keeps "/usrlocal" out, while "/usr" itself and
        // "/usr/bin" both match.
        if (path == root || path.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

TSaveFolder PickSaveFolder(const QString &programFolder, const QString &picturesFolder,
                           const TFolderWritable &isWritable) {
    const QString program = QDir::cleanPath(programFolder);
    const QString photos = program + QStringLiteral("/Photos");
    // An existing Photos folder is chosen without any writability check.
    if (QFileInfo(photos).isDir())
        return TSaveFolder{photos, QString()};
    // Nothing is created here; the message asks the user to create Photos.
    if (!IsSystemProgramFolder(program) && isWritable(program))
        return Failure(QStringLiteral("There is no folder \"Photos\" beside the program (in %1): "
                                      "create it to save snapshots and recordings.")
                           .arg(QDir::toNativeSeparators(program)));

    if (picturesFolder.isEmpty())
        return Failure(QStringLiteral("The program's folder %1 cannot be written and there is no "
                                      "pictures folder for this user.")
                           .arg(QDir::toNativeSeparators(program)));
    const QString own = QDir::cleanPath(picturesFolder) + QStringLiteral("/Korvale");
    // mkpath also creates missing parents; a folder that already exists is left alone and is still
    // checked for writing below.
    if (!QFileInfo(own).isDir() && !QDir().mkpath(own))
        return Failure(QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(own)));
    if (!isWritable(own))
        return Failure(QStringLiteral("Cannot write to the folder %1.").arg(QDir::toNativeSeparators(own)));
    return TSaveFolder{own, QString()};
}

QString UserPicturesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

QString StemFilePath(const QString &stemPath, const QString &extension) {
    return extension.startsWith(QLatin1Char('-')) ? stemPath + extension
                                                  : stemPath + QLatin1Char('.') + extension;
}

QString ReserveFreshStem(const QString &folder, const QString &stem, const QStringList &extensions,
                         QString *error) {
    // Far more than a folder of one person's snapshots of one second ever holds.
    constexpr int kMaxSuffix = 100000;
    const QString base = QDir(folder).filePath(stem);
    for (int n = 1; n <= kMaxSuffix; ++n) {
        // The candidates are base, base_2, base_3 and so on; e.g. stem "x" with "x.jpg" already
        // taken moves on to "x_2".
        const QString path = n == 1 ? base : base + QStringLiteral("_%1").arg(n);
        QStringList made;
        int err = 0;
        for (const QString &extension : extensions) {
            const QString file = StemFilePath(path, extension);
            const QByteArray name = QFile::encodeName(file);
            // With O_EXCL, creating an existing file fails with EEXIST, so a file is never claimed
            // twice; the descriptor is closed at once and the file stays empty.
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                err = errno;
                break;
            }
            ::close(fd);
            made << file;
        }
        // An empty extension list creates nothing and returns the first stem.
        if (err == 0)
            return path;
        // Taken (in part) by another file: this stem is not ours.
        for (const QString &file : made)
            ::unlink(QFile::encodeName(file).constData());
        // Only this round's files were removed above; EEXIST moves on to the next suffix, while
        // any other error ends the search with the system's text.
        if (err != EEXIST) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(err));
            return QString();
        }
    }
    // Every stem up to kMaxSuffix was taken, so EEXIST is reported.
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(EEXIST));
    return QString();
}

void ReleaseEmptyFiles(const QString &stemPath, const QStringList &extensions) {
    for (const QString &extension : extensions) {
        const QFileInfo file(StemFilePath(stemPath, extension));
        // Only regular, non-symlink files of size zero are removed, so a file a writer filled, or
        // a link, is kept.
        if (file.isFile() && !file.isSymLink() && file.size() == 0)
            QFile::remove(file.filePath());
    }
}
