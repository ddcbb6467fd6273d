#pragma once
// Form_BigView: the live picture in a window of its own, as large as the window
// allows — for watching from across the bench or on a second screen. The picture
// (img_BigView) fills the window with its aspect kept, the colour legend with its
// labels stands beside it, the readouts on one line below with the temperature under
// the mouse. F11 switches full screen on and off, Esc leaves it; a double-click asks
// for a snapshot, as on the main window's picture.
//
// It shows what it is given: the main window hands it each picture as shown (with
// markers, regions and effects) and the frame it came from.

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class TBigLegend;
class TBigPicture;
struct TMLX90640Published;

class TForm_BigView : public QWidget {
    Q_OBJECT
public:
    explicit TForm_BigView(QWidget *parent = nullptr);

    // A picture as the main window shows it, and the frame whose temperatures it shows
    // (the cursor reads them); `frame` may be null (nothing under the cursor).
    void ShowPicture(const QImage &picture, std::shared_ptr<const TMLX90640Published> frame);
    // The legend: its bar (hottest at the top) and its labels from the top down.
    void SetLegend(const QImage &bar, const QStringList &labels);
    // The readouts, one line.
    void SetReadouts(const QString &line);
    // 0 Chinese, any other value English: the title and the cursor text.
    void SetLanguageNum(int32_t languageNum);

    TBigPicture *Picture() const { return img_BigView; }
    TBigLegend *Legend() const { return img_BigViewLegend; }

signals:
    void SnapshotRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ShowCursorTemperature();

    TBigPicture *img_BigView = nullptr;
    TBigLegend *img_BigViewLegend = nullptr;
    QLabel *lbl_BigViewReadouts = nullptr;
    QLabel *lbl_BigViewCursor = nullptr;
    std::shared_ptr<const TMLX90640Published> fFrame;
    std::optional<QPoint> fCursor;  // picture pixel under the mouse
    int32_t fLanguageNum = 1;
};
