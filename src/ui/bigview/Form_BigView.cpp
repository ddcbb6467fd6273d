/*
 * Shows a picture in a top-level window of its own, with the legend beside it and two one-line
 * labels below. The main window feeds it through ShowPicture, SetLegend and SetReadouts. The
 * picture widget reports the mouse position and double-clicks, which are passed on as the
 * SnapshotRequested signal. The stored frame (fFrame) and cursor pixel (fCursor) are the state
 * ShowCursorTemperature reads. A new picture, a cursor move and a language change each rerun it.
 */
#include "ui/bigview/Form_BigView.h"

#include "pipeline/MLX90640.h"
#include "ui/bigview/BigLegend.h"
#include "ui/bigview/BigPicture.h"
#include "ui/liveview/LiveViewTexts.h"
#include "ui/support/TextCatalogue.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>

TForm_BigView::TForm_BigView(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form_BigView"));
    img_BigView = new TBigPicture(this);
    img_BigViewLegend = new TBigLegend(this);
    lbl_BigViewReadouts = new QLabel(this);
    lbl_BigViewReadouts->setObjectName(QStringLiteral("lbl_BigViewReadouts"));
    lbl_BigViewCursor = new QLabel(this);
    lbl_BigViewCursor->setObjectName(QStringLiteral("lbl_BigViewCursor"));
    // One line each: a long text is cut, never wrapped, so the picture keeps its height.
    for (QLabel *label : {lbl_BigViewReadouts, lbl_BigViewCursor}) {
        label->setWordWrap(false);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the picture all spare width, while the legend keeps its own size.
    top->addWidget(img_BigView, 1);
    top->addWidget(img_BigViewLegend);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lbl_BigViewReadouts, 3);
    bottom->addWidget(lbl_BigViewCursor, 1);
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(6, 6, 6, 6);
    // The picture row takes all spare height; the label row stays at its fixed height.
    all->addLayout(top, 1);
    all->addLayout(bottom);

    connect(img_BigView, &TBigPicture::DoubleClicked, this, &TForm_BigView::SnapshotRequested);
    connect(img_BigView, &TBigPicture::CursorMoved, this, [this](std::optional<QPoint> at) {
        fCursor = at;
        ShowCursorTemperature();
    });
    // Runs with the default language so the title and the cursor label have text before any frame
    // arrives.
    SetLanguageNum(fLanguageNum);
    resize(1024, 820);
}

void TForm_BigView::ShowPicture(const QImage &picture, std::shared_ptr<const TMLX90640Published> frame) {
    fFrame = std::move(frame);
    img_BigView->SetPicture(picture);
    ShowCursorTemperature();
}

void TForm_BigView::SetLegend(const QImage &bar, const QStringList &labels) {
    img_BigViewLegend->SetLegend(bar, labels);
}

void TForm_BigView::SetReadouts(const QString &line) {
    if (lbl_BigViewReadouts->text() != line)
        lbl_BigViewReadouts->setText(line);
}

void TForm_BigView::SetLanguageNum(int32_t languageNum) {
    fLanguageNum = languageNum;
    setWindowTitle(Tr(TText::BigViewTitle, languageNum));
    ShowCursorTemperature();
}

void TForm_BigView::ShowCursorTemperature() {
    std::optional<double> value;
    // The picture's temperatures are the frame's picture grid; a picture of another
    // size (a temperature file, the hidden scale list) is read proportionally.
    if (fCursor && fFrame) {
        const TPictureValues &values = fFrame->Picture;
        const QSize shown = img_BigView->Picture().size();
        if (values.Width > 0 && values.Height > 0 && !shown.isEmpty()) {
            // The product is taken in 64 bits so it cannot overflow int. For example, x 512 on a
            // 1024-wide picture over a 32-wide grid gives 512*32/1024 = 16.
            const int x = int(int64_t(fCursor->x()) * values.Width / shown.width());
            const int y = int(int64_t(fCursor->y()) * values.Height / shown.height());
            // Keeps the read inside the grid; outside it, value stays empty and the label shows
            // the no-value text.
            if (x >= 0 && x < values.Width && y >= 0 && y < values.Height)
                value = values.Temperature(x, y);
        }
    }
    const QString text = MouseTempText(fLanguageNum, value);
    // Skips setText when nothing changed, which happens on most picture updates.
    if (lbl_BigViewCursor->text() != text)
        lbl_BigViewCursor->setText(text);
}

void TForm_BigView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_F11) {
        if (isFullScreen())
            showNormal();
        else
            showFullScreen();
        return;
    }
    // Esc does something only in full screen; otherwise it goes on to the base handler like other
    // keys.
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        showNormal();
        return;
    }
    QWidget::keyPressEvent(event);
}
