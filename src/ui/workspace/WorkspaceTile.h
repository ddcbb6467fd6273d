#pragma once
// A tile of the workspace's centre: one module's live picture (img_WorkspacePicture,
// the big view's control: scaled with its aspect kept, sharp markers and labels at any
// size) with its colour legend beside it, and a line under it with the module's number
// and name, whether it is live, and its maximum and minimum. A click makes it the
// active tile, a double-click (or Enter) shows it alone.

#include <QFrame>

class QLabel;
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

signals:
    void Activated();
    void OpenAlone();
    void CloseRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    TBigPicture *img_WorkspacePicture = nullptr;
    TBigLegend *img_WorkspaceLegend = nullptr;
    QLabel *lbl_TileName = nullptr;
    QLabel *lbl_TileState = nullptr;
    QLabel *lbl_TileValues = nullptr;
    QToolButton *btn_CloseTile = nullptr;
    bool fActive = false;
};
