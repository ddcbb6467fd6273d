// Snapshots: a double-click on the picture saves what the screen shows of the
// picture and its colour legend as a JPEG in the save folder (PickSaveFolder: the
// folder "Photos" beside the program, or for an installed program "Korvale" in the
// user's pictures folder), and the 32 x 24 temperatures on screen as a temperature
// file of the same name beside it. Without a save folder nothing is saved and
// nothing is said; "Photos" is never created. Snapshots within one second get their
// own names ("_2", "_3", … after the time). Both files are written whole or not at
// all (a new file renamed over the name once complete); when either cannot be
// written (a full disk, a folder that cannot be written), panel 6 says so for a few
// seconds and the program carries on. With a visible camera's frame in the picture's
// layer, that frame is saved too, as "<stem>-visible.jpg" (its own stem reserved with
// the others, so it never overwrites a file either).

#include "pipeline/MLX90640.h"
#include "ui/liveview/PictureArea.h"
#include "ui/liveview/SnapshotCapture.h"
#include "ui/liveview/SnapshotFiles.h"
#include "ui/support/SaveFolder.h"
#include "ui/support/StatusTexts.h"
#include "ui/support/TextCatalogue.h"
#include "ui/widgets/PictureBox.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

void TPictureArea::Image1DblClick(QObject *) {
    // The picture, 8 pixels above and below it and 98 to its right (the legend bar
    // and its labels), in the coordinates of the picture's container.
    const TCaptureRect r = SnapshotCaptureRect(Image1->x(), Image1->y(), Image1->width(), Image1->height());
    QWidget *container = Image1->parentWidget() ? Image1->parentWidget() : Image1;
    const QPoint topLeft = container->mapToGlobal(QPoint(r.Left, r.Top));
    const QPoint bottomRight = container->mapToGlobal(QPoint(r.Right, r.Bottom));
    const TSaveFolder folder = PickSaveFolder(ApplicationPathStr, UserPicturesFolder());
    if (!folder.Ok())
        return;
    // Snapshots within one second: the second and later ones get "_2", "_3", … The
    // picture and its temperatures take one stem together, reserved before either is
    // written.
    QStringList extensions{QStringLiteral("jpg"), QStringLiteral("txt")};
    const QImage visible = fVisible.Image;
    if (!visible.isNull())
        extensions << QStringLiteral("-visible.jpg");
    const QString stem =
        ReserveFreshStem(folder.Path, SnapshotStem(QDateTime::currentDateTime()), extensions, nullptr);
    if (stem.isEmpty()) {
        emit Notice(SnapshotNotSavedText(LanguageNum), 5000);
        return;
    }
    Snapscreen(topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y(), stem + QStringLiteral(".jpg"));
    // Beside a snapshot that was saved only.
    if (!visible.isNull() && QFileInfo(stem + QStringLiteral(".jpg")).size() > 0 &&
        !SaveSnapshotJpeg(visible, StemFilePath(stem, extensions.last())))
        emit Notice(SnapshotNotSavedText(LanguageNum), 5000);
    // A snapshot that failed, or one before the first frame (no temperatures), leaves
    // no empty file behind.
    ReleaseEmptyFiles(stem, extensions);
}

void TPictureArea::Snapscreen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const QString &FileName) {
    const int64_t width = int64_t(x2) - x1;
    const int64_t height = int64_t(y2) - y1;
    constexpr int64_t kMaxSide = 65500;  // the largest side a JPEG file can have
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return;
    // Paint what the window holds now (a refresh may have drawn markers since the last
    // paint), so the screen pixels match the picture on show.
    QWidget *window = Image1->window();
    window->repaint();
    const QImage shot = CaptureScreenRect(window, QRect(x1, y1, int(width), int(height)));
    // The temperatures of the frame on screen; none before the first frame.
    const bool saved = SaveSnapshotJpeg(shot, FileName) &&
                       (!fShownFrame || SaveSnapshotTemperatures(fShownFrame->Pixs_Origin,
                                                                 SnapshotTemperaturePath(FileName)));
    if (saved)
        emit Notice(Tr(TText::SavedTo, LanguageNum).arg(QDir::toNativeSeparators(FileName)), 8000);
    else
        emit Notice(SnapshotNotSavedText(LanguageNum), 5000);
}
