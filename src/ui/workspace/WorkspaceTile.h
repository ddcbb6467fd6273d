#pragma once
// A tile of the workspace's centre: one module's live picture (img_WorkspacePicture,
// the big view's control: scaled with its aspect kept, sharp markers and labels at any
// size) with its colour legend beside it, and a line under it with the module's number
// and name, whether it is live, and its maximum and minimum. A click makes it the
// active tile, a double-click (or Enter) shows it alone.
//
// Regions are drawn on the picture as on the classic window's: drag a box, Shift-drag
// a line, Ctrl-click a spot, click to select one. Their points are told in the
// module's picture pixels (512 x 384), whatever size the tile shows it at.

#include <QFrame>
#include <QPoint>
#include <QSize>

#include <optional>

class QLabel;
class QRubberBand;
class QToolButton;
class TBigLegend;
class TBigPicture;
struct TBigViewContent;

class TWorkspaceTile : public QFrame {
    Q_OBJECT
public:
    // `id` names the tile tile_<id>.
    TWorkspaceTile(int id, QWidget *parent = nullptr);

    TBigPicture *Picture() const { return img_WorkspacePicture; }
    TBigLegend *Legend() const { return img_WorkspaceLegend; }
    void ShowContent(const TBigViewContent &content);
    // The line under the picture: "2  ttyUSB0", "live" / "no signal" / "not connected",
    // "max 35.2℃  min 20.1℃".
    void SetCaption(const QString &name, const QString &state, const QString &values);
    QString StateText() const;
    void SetActive(bool active);
    bool IsActive() const { return fActive; }

    // The size, in device pixels, a 512 x 384 picture is drawn at in the picture
    // control: a picture of that size is drawn as it is.
    QSize PictureSize() const;

    // A position on the picture control as a point of the module's picture; none off
    // the picture (with `clamp`, the nearest point of the picture).
    std::optional<QPoint> ModulePoint(const QPoint &pos, bool clamp) const;

    // The smallest drag, in the module's picture pixels along either axis, that draws
    // a shape; anything shorter is a click.
    static constexpr int kMinDrag = 3;

signals:
    void Activated();
    void OpenAlone();
    void CloseRequested();
    // Region gestures, in the module's picture pixels: `line` false for a box.
    void ShapeDragged(bool line, QPoint from, QPoint to);
    void SpotClicked(QPoint at);
    void PointClicked(QPoint at);
    // The picture control's PictureSize changed (resized, shown).
    void PictureSizeChanged(QSize devicePixels);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    TBigPicture *img_WorkspacePicture = nullptr;
    TBigLegend *img_WorkspaceLegend = nullptr;
    QLabel *lbl_TileName = nullptr;
    QLabel *lbl_TileState = nullptr;
    QLabel *lbl_TileValues = nullptr;
    QToolButton *btn_CloseTile = nullptr;
    QRubberBand *fBand = nullptr;  // the box being dragged
    bool fActive = false;
    qint64 fLegendKey = 0;  // the legend bar shown
    int fValuesWidth = 0;   // lbl_TileValues' width: that of the longest text so far
    enum class TDrag { None, Box, Line, Spot } fDrag = TDrag::None;
    QPoint fDragFrom;  // on the picture control
};
