// The picture area's controls with their stored content, its layout, and a frame
// shown: the picture (with the hidden effects on a copy), grid, legend and markers.

#include "ui/liveview/PictureArea.h"

#include "compose/Fonts.h"
#include "pipeline/MLX90640.h"
#include "pipeline/SysFun.h"
#include "session/LiveFeed.h"
#include "ui/liveview/LiveViewThread.h"
#include "ui/liveview/Splash.h"
#include "ui/support/ErrorHandler.h"
#include "ui/support/TextCatalogue.h"
#include "ui/widgets/ControlTexts.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StringGrid.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {

QLabel *NewEdgePanel(QWidget *parent, const char *name) {
    auto *panel = new QLabel(QString::fromLatin1(name), parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Window);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setVisible(false);
    return panel;
}

}  // namespace

TPictureArea::TPictureArea(QWidget *container, TLiveFeed &feed, TMLX90640 &image,
                           const TCursorTracker &cursor, QObject *parent)
    : QObject(parent), fFeed(feed), fImage(image), fCursor(cursor) {
    Build(container);
    fVisibleDue = new QTimer(this);
    fVisibleDue->setObjectName(QStringLiteral("VisibleDueTimer"));
    fVisibleDue->setSingleShot(true);
    connect(fVisibleDue, &QTimer::timeout, this, &TPictureArea::RedrawPicture);
    QWidget *window = container->window();
    connect(Image1, &TPictureBox::MouseLeft, this, Guarded(window, [this] { Image1MouseLeave(Image1); }));
    connect(Image1, &TPictureBox::MouseEntered, this, [this] { fLeftAt.reset(); });
    connect(Image1, &TPictureBox::DoubleClicked, this, Guarded(window, [this] { Image1DblClick(Image1); }));
}

void TPictureArea::Build(QWidget *box) {
    StringGrid1 = new TStringGrid(box);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setGeometry(8, 116, 393, 257);
    StringGrid1->setFont(WindowFont(12));
    // StringGrid1DrawCell covers every data cell with its pixel's colour, so the
    // texts underneath are not drawn first; it draws them itself where it has no colour.
    StringGrid1->SetDefaultDrawing(false);
    StringGrid1->OnDrawCell = [this](QPainter *canvas, int col, int row, const QRect &rect,
                                     QStyle::State state) {
        StringGrid1DrawCell(canvas, col, row, rect, state);
    };

    Image1 = new TPictureBox(box);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(752, 116, 512, 384);
    Image1->setCursor(Qt::CrossCursor);
    Image1->setToolTip(ControlTexts("Image1").Hint);
    Image1->SetPicture(MakeSplashPicture());

    img_ColorLegend = new TPictureBox(box);
    img_ColorLegend->setObjectName(QStringLiteral("img_ColorLegend"));
    img_ColorLegend->setGeometry(1270, 116, 33, 384);

    // Fixed 20 pixels high (Layout centres label 1 on the legend's top edge by that
    // height); wide enough for readings such as "-40.0" or "300.0".
    for (int k = 1; k <= 11; ++k) {
        auto *label = new QLabel(QStringLiteral("0.0"), box);
        label->setObjectName(QStringLiteral("lbl_ColorLegend%1").arg(k));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setGeometry(1319, 447 - 25 * (k - 1), 48, 20);
        lbl_ColorLegend[size_t(k - 1)] = label;
    }

    Panel1 = NewEdgePanel(box, "Panel1");
    Panel2 = NewEdgePanel(box, "Panel2");
    Panel3 = NewEdgePanel(box, "Panel3");
    Panel4 = NewEdgePanel(box, "Panel4");
}

void TPictureArea::UpdateLanguageShow(int32_t lanNum) {
    LanguageNum = lanNum;
    ApplyControlTexts({StringGrid1, Image1, img_ColorLegend, Panel1, Panel2, Panel3, Panel4}, lanNum);
}

QStringList TPictureArea::LegendLabels() const {
    QStringList labels;
    for (const QLabel *label : lbl_ColorLegend)
        labels << label->text();
    return labels;
}

void TPictureArea::Layout() {
    Image1->move(StringGrid1->x() + StringGrid1->width(), StringGrid1->y());
    img_ColorLegend->move(Image1->x() + Image1->width() + 8, Image1->y());
    const int labelLeft = img_ColorLegend->x() + img_ColorLegend->width() + 4;
    int labelTop = img_ColorLegend->y() - lbl_ColorLegend[0]->height() / 2;
    for (QLabel *label : lbl_ColorLegend) {
        label->move(labelLeft, labelTop);
        labelTop += img_ColorLegend->height() / 10;
    }
    const QRect pic = Image1->geometry();
    Panel1->setGeometry(pic.x(), pic.y(), pic.width(), 9);
    Panel2->setGeometry(pic.x(), pic.y(), 9, pic.height());
    Panel3->setGeometry(pic.x() + pic.width() - 6, pic.y(), 6, pic.height());
    Panel4->setGeometry(pic.x(), pic.y() + pic.height() - 6, pic.width(), 6);
    for (QLabel *panel : {Panel1, Panel2, Panel3, Panel4}) {
        panel->setText(QString());
        panel->raise();
    }
}

void TPictureArea::SetPictureHeight(int height) {
    Image1->resize(Image1->width(), height);
}

void TPictureArea::chk_HideMaignInterClick(bool show) {
    for (QLabel *panel : {Panel1, Panel2, Panel3, Panel4}) {
        panel->setVisible(show);
        if (show)
            panel->raise();  // the strips lie over the picture's edges
    }
}

void TPictureArea::FeedFrameReady(const std::shared_ptr<const TMLX90640Published> &frame) {
    ShowFrame(frame, true);
}

void TPictureArea::UpdatePicture(bool withEffects) {
    ShowFrame(fFeed.TakeFrame(), withEffects);
}

void TPictureArea::DoTimer(QObject *) {
    if (!fFeed.NewPictureWaiting())
        return;
    // Frees itself when it ends; runs the refresh on this (the UI) thread.
    auto *thread = new TThreadUpdatePic(this);
    thread->start();
}

void TPictureArea::ShowFrame(const std::shared_ptr<const TMLX90640Published> &frame, bool withEffects) {
    if (frame) {
        if (frame != fShownFrame) {
            // A new thermal picture: it takes the camera's newest frame with it.
            if (fSinceNewFrame.isValid()) {
                const qint64 interval = fSinceNewFrame.elapsed();
                fNewFrameIntervalMs =
                    fNewFrameIntervalMs < 0 ? interval : (3 * fNewFrameIntervalMs + interval) / 4;
                const double gap = double(std::min(interval, 2 * kCameraPeriodMs));
                fLongIntervalMs = std::max(gap, fLongIntervalMs - (fLongIntervalMs - gap) / 64.0);
            }
            fSinceNewFrame.start();
            fVisibleDue->stop();
        }
        fShownFrame = frame;
        // Whoever measures the frames on screen: once for each frame shown.
        if (fOnFrameShown)
            fOnFrameShown(*frame);
        ShowFramePicture(*frame, withEffects);
    }

    DatasUpdateToGrid();
    DrawColorLegend();
    UpdateTargetImg();
    emit Refreshed();
}

void TPictureArea::RedrawPicture() {
    if (!fShownFrame)
        return;
    ShowFramePicture(*fShownFrame, true);
    UpdateTargetImg();
}

void TPictureArea::ShowFramePicture(const TMLX90640Published &frame, bool withEffects) {
    const bool sharpen = withEffects && fEffects.Sharpen;
    const bool blur = withEffects && fEffects.Blur;
    const bool negative = withEffects && fEffects.Negative;
    const bool exposure = withEffects && fEffects.Exposure;
    // The effects work on a copy: the object's published bitmap stays as it is.
    std::optional<TBitmap24> withEffectsApplied;
    if (sharpen || blur || negative || exposure) {
        TBitmap24 &bmp = withEffectsApplied.emplace(frame.BmpPic);
        if (sharpen)
            Sharpen(bmp);
        if (blur)
            Blur(bmp);
        if (negative)
            Negative(bmp);
        if (exposure)
            Exposure(bmp);
    }
    const TBitmap24 &bmp = withEffectsApplied ? *withEffectsApplied : frame.BmpPic;
    fNoSignalPainted = false;
    fVisiblePainted = false;
    if (fSink) {
        FalseColourPictureInto(bmp, fSinkPicture);  // in place once the sink let go of the last
        return;
    }
    Image1->SetPictureBgr(bmp.Empty() ? nullptr : bmp.Bits(), bmp.Width(), bmp.Height(), bmp.BytesPerLine());
}

void TPictureArea::SetVisibleLayer(const TVisibleLayer &layer) {
    fVisible = layer;
    fVisibleDue->stop();
    RedrawPicture();
}

void TPictureArea::SetVisibleFrame(const TVisibleLayer &layer) {
    fVisible = layer;
    // The next thermal picture is due within two of its intervals, or a little more
    // than the longest recent one when they come in bursts; at least a camera period
    // (so a picture drawn a little late still counts), at most two.
    const qint64 dueWithin =
        std::min(std::max({2 * fNewFrameIntervalMs, qint64(std::ceil(fLongIntervalMs)) + kBurstSlackMs,
                           kCameraPeriodMs}),
                 2 * kCameraPeriodMs);
    const bool thermalKeepsUp = fLive && fShownFrame && fNewFrameIntervalMs >= 0 &&
                                fNewFrameIntervalMs <= kCameraPeriodMs && fSinceNewFrame.isValid() &&
                                fSinceNewFrame.elapsed() <= dueWithin;
    if (!thermalKeepsUp) {
        fVisibleDue->stop();
        RedrawPicture();
        return;
    }
    // Drawn with the next thermal picture; should none come in time, on its own.
    if (!fVisibleDue->isActive())
        fVisibleDue->start(int(dueWithin - fSinceNewFrame.elapsed()));
}

void TPictureArea::SetLive(bool live, const QDateTime &lastFrame) {
    if (live == fLive && lastFrame == fLastFrame)
        return;
    fLive = live;
    fLastFrame = lastFrame;
    if (fShownFrame) {
        RedrawPicture();
        return;
    }
    // No frame yet: the splash picture, marked or not.
    fNoSignalPainted = false;
    TPictureScene scene;
    scene.NoSignal = NoSignalPlate();
    if (fSink) {
        fSinkPicture = MakeSplashPicture();
        fSink(fSinkPicture, scene);
        emit PictureDrawn();
        return;
    }
    Image1->SetPicture(MakeSplashPicture());
    ComposeOverlays(Image1->Picture(), Image1->Surface(), scene);
    Image1->update();
    emit PictureDrawn();
}

std::optional<TNoSignalPlate> TPictureArea::NoSignalPlate() {
    if (fLive || fNoSignalPainted)
        return std::nullopt;
    const QString last =
        fLastFrame.isValid()
            ? Tr(TText::NoSignalLastFrame, LanguageNum).arg(fLastFrame.toString(QStringLiteral("HH:mm:ss")))
            : QString();
    fNoSignalPainted = true;
    return TNoSignalPlate{Tr(TText::NoSignal, LanguageNum), last};
}
