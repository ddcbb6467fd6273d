/*
 * Shows one module in a framed tile: the picture control with its legend on top, and a caption
 * line with a close button below. An event filter on the picture control turns left-button
 * presses, moves and releases into region signals in module picture pixels. ModulePoint maps
 * control positions to those pixels, and a rubber band shows a box while it is dragged. fDrag and
 * fDragFrom carry a gesture from press to release. ShowContent and SetCaption touch their widgets
 * only where something changed, so they can run on every frame.
 */
#include "ui/workspace/WorkspaceTile.h"

#include "pipeline/MLX90640.h"
#include "ui/bigview/BigLegend.h"
#include "ui/bigview/BigPicture.h"
#include "ui/bigview/BigViewController.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRubberBand>
#include <QToolButton>

#include <algorithm>
#include <cmath>

TWorkspaceTile::TWorkspaceTile(int id, QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("tile_%1").arg(id));
    setFrameShape(QFrame::Box);
    // A click on the tile leaves the docks' fields: the window's keys (Delete) act on it.
    setFocusPolicy(Qt::ClickFocus);
    setLineWidth(2);
    img_WorkspacePicture = new TBigPicture(this);
    img_WorkspacePicture->setObjectName(QStringLiteral("img_WorkspacePicture"));
    img_WorkspaceLegend = new TBigLegend(this);
    img_WorkspaceLegend->setObjectName(QStringLiteral("img_WorkspaceLegend"));
    lbl_TileName = new QLabel(this);
    lbl_TileName->setObjectName(QStringLiteral("lbl_TileName"));
    lbl_TileState = new QLabel(this);
    lbl_TileState->setObjectName(QStringLiteral("lbl_TileState"));
    lbl_TileValues = new QLabel(this);
    lbl_TileValues->setObjectName(QStringLiteral("lbl_TileValues"));
    // Plain text without wrapping: a caption is shown exactly as given and stays one line high.
    for (QLabel *label : {lbl_TileName, lbl_TileState, lbl_TileValues}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
    }
    btn_CloseTile = new QToolButton(this);
    btn_CloseTile->setObjectName(QStringLiteral("btn_CloseTile"));
    btn_CloseTile->setText(QStringLiteral("×"));
    btn_CloseTile->setToolTip(tr("Close this module (its link closes)"));
    btn_CloseTile->setAutoRaise(true);
    // The button takes no focus, so pressing it leaves keyboard focus where it was.
    btn_CloseTile->setFocusPolicy(Qt::NoFocus);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(img_WorkspacePicture, 1);
    top->addWidget(img_WorkspaceLegend);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(lbl_TileName);
    bottom->addSpacing(8);
    bottom->addWidget(lbl_TileState);
    bottom->addStretch(1);
    bottom->addWidget(lbl_TileValues);
    bottom->addWidget(btn_CloseTile);
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(4, 4, 4, 4);
    all->setSpacing(2);
    all->addLayout(top, 1);
    all->addLayout(bottom);
    setMinimumSize(160, 140);

    // The band is a child of the picture control, so its geometry uses the same coordinates as the
    // mouse events the filter sees.
    fBand = new QRubberBand(QRubberBand::Rectangle, img_WorkspacePicture);
    fBand->setObjectName(QStringLiteral("band_Region"));
    img_WorkspacePicture->installEventFilter(this);
    // Signal to signal: a double-click on the picture is passed on as OpenAlone.
    connect(img_WorkspacePicture, &TBigPicture::DoubleClicked, this, &TWorkspaceTile::OpenAlone);
    connect(btn_CloseTile, &QToolButton::clicked, this, &TWorkspaceTile::CloseRequested);
    // Sets the starting frame colour and caption font through the same path as later changes.
    SetActive(false);
}

void TWorkspaceTile::ShowContent(const TBigViewContent &content) {
    // When the content has a scaled picture, it is shown in place of the full one.
    if (content.Scaled)
        img_WorkspacePicture->SetPicture(content.Scaled);
    else
        img_WorkspacePicture->SetPicture(content.Picture);
    // The legend changes with the range and the palette, not with every picture: it is
    // drawn again only then (the bar is the same image until it is drawn anew).
    if (content.LegendLabels != img_WorkspaceLegend->Labels() || content.LegendBar.cacheKey() != fLegendKey) {
        fLegendKey = content.LegendBar.cacheKey();
        img_WorkspaceLegend->SetLegend(content.LegendBar, content.LegendLabels);
    }
}

void TWorkspaceTile::SetCaption(const QString &name, const QString &state, const QString &values) {
    if (lbl_TileName->text() != name)
        lbl_TileName->setText(name);
    if (lbl_TileState->text() != state)
        lbl_TileState->setText(state);
    if (lbl_TileValues->text() != values) {
        // The values change with every picture: at a fixed size (grown when a longer
        // text comes) a new text repaints the label alone, without laying the tile out.
        const int needed = lbl_TileValues->fontMetrics().horizontalAdvance(values) + 4;
        // The label's size is first fixed on the first change, while its minimum and maximum
        // heights still differ; after that it only grows. With a width of 120, a text needing 110
        // keeps 120, and one needing 130 makes it 130.
        if (needed > fValuesWidth || lbl_TileValues->minimumHeight() != lbl_TileValues->maximumHeight()) {
            fValuesWidth = std::max(fValuesWidth, needed);
            lbl_TileValues->setFixedSize(fValuesWidth, lbl_TileValues->fontMetrics().height() + 2);
        }
        lbl_TileValues->setText(values);
    }
}

QString TWorkspaceTile::StateText() const {
    return lbl_TileState->text();
}

void TWorkspaceTile::SetActive(bool active) {
    fActive = active;
    // The active tile is framed in the highlight colour, the others in the window's.
    QPalette p = palette();
    // QFrame draws a plain box in the WindowText colour, so setting that colour recolours the
    // frame.
    p.setColor(QPalette::WindowText,
               active ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
    setPalette(p);
    // The name turns bold on the active tile.
    QFont bold = lbl_TileName->font();
    bold.setBold(active);
    lbl_TileName->setFont(bold);
}

QSize TWorkspaceTile::PictureSize() const {
    // Fits the picture size into the control with its aspect kept, then converts logical pixels to
    // device pixels. A 512 x 384 picture in a 1000 x 500 control fits as 666 x 500, which becomes
    // 1332 x 1000 at a ratio of 2.
    const QSize fitted = QSize(TMLX90640::kBmpWidth, TMLX90640::kBmpHeight)
                             .scaled(img_WorkspacePicture->size(), Qt::KeepAspectRatio);
    const qreal ratio = img_WorkspacePicture->devicePixelRatioF();
    return QSize(qRound(fitted.width() * ratio), qRound(fitted.height() * ratio));
}

std::optional<QPoint> TWorkspaceTile::ModulePoint(const QPoint &pos, bool clamp) const {
    const QRect shown = img_WorkspacePicture->PictureRect();
    // Without clamp, a position off the shown picture gives none; an empty picture rectangle gives
    // none either way.
    if (shown.isEmpty() || (!clamp && !shown.contains(pos)))
        return std::nullopt;
    const auto axis = [](int at, int start, int length, int pixels) {
        // The centre of the control pixel is scaled to module pixels. At x 5 on a 1024-wide
        // picture starting at 0 with 512 pixels, floor(5.5 * 512 / 1024) = 2. The clamp keeps the
        // result inside, so x -10 gives -5 and then 0.
        const int p = int(std::floor((at - start + 0.5) * pixels / length));
        return std::clamp(p, 0, pixels - 1);
    };
    return QPoint(axis(pos.x(), shown.x(), shown.width(), TMLX90640::kBmpWidth),
                  axis(pos.y(), shown.y(), shown.height(), TMLX90640::kBmpHeight));
}

// The picture's mouse: the gestures are taken here, the press goes on to the tile
// (which becomes the active one) and the double-click to the picture.
bool TWorkspaceTile::eventFilter(QObject *watched, QEvent *event) {
    // Events for other watched objects go to QFrame untouched.
    if (watched != img_WorkspacePicture)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
    // Resize and Show both change the size a picture is drawn at, so listeners learn the new
    // PictureSize.
    case QEvent::Show: emit PictureSizeChanged(PictureSize()); break;
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        const QPoint at = e->position().toPoint();
        // A press with another button, or off the picture, starts no gesture, so the release that
        // follows emits nothing.
        if (e->button() != Qt::LeftButton || !ModulePoint(at, false))
            break;
        // Ctrl wins over Shift: Ctrl+Shift starts a spot.
        fDrag = (e->modifiers() & Qt::ControlModifier) ? TDrag::Spot
                : (e->modifiers() & Qt::ShiftModifier) ? TDrag::Line
                                                       : TDrag::Box;
        fDragFrom = at;
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Only a box shows the band, clipped to the shown picture even when the mouse leaves it.
        if (fDrag == TDrag::Box && (e->buttons() & Qt::LeftButton)) {
            fBand->setGeometry(QRect(fDragFrom, e->position().toPoint())
                                   .normalized()
                                   .intersected(img_WorkspacePicture->PictureRect()));
            fBand->show();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton || fDrag == TDrag::None)
            break;
        // The gesture is cleared before any signal goes out, whichever signal the release leads
        // to.
        const TDrag drag = std::exchange(fDrag, TDrag::None);
        fBand->hide();
        // Both ends are clamped, so a release beside the picture uses its nearest edge instead of
        // dropping the gesture.
        const std::optional<QPoint> from = ModulePoint(fDragFrom, true);
        const std::optional<QPoint> to = ModulePoint(e->position().toPoint(), true);
        if (!from || !to)
            break;
        const QPoint moved = *to - *from;
        // A move of at least kMinDrag on either axis makes a shape: (2, 3) is a drag, while (2, 2)
        // is a click.
        const bool dragged = std::abs(moved.x()) >= kMinDrag || std::abs(moved.y()) >= kMinDrag;
        // A spot uses the press point and ignores how far the mouse moved.
        if (drag == TDrag::Spot)
            emit SpotClicked(*from);
        else if (dragged)
            emit ShapeDragged(drag == TDrag::Line, *from, *to);
        else
            emit PointClicked(*from);
        break;
    }
    default: break;
    }
    // No event is consumed here: the picture control still gets each one.
    return QFrame::eventFilter(watched, event);
}

void TWorkspaceTile::mousePressEvent(QMouseEvent *event) {
    // A left press anywhere in the tile, the caption included, makes it the active tile; the event
    // still goes on to QFrame.
    if (event->button() == Qt::LeftButton)
        emit Activated();
    QFrame::mousePressEvent(event);
}

void TWorkspaceTile::mouseDoubleClickEvent(QMouseEvent *event) {
    // The picture reports its own double-clicks (also those its OpenGL window takes).
    if (event->button() == Qt::LeftButton &&
        !img_WorkspacePicture->geometry().contains(event->position().toPoint()))
        emit OpenAlone();
    QFrame::mouseDoubleClickEvent(event);
}
