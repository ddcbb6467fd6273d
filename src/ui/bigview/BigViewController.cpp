/*
 * Adds the big-view button and opens the big-view window on demand, making it on the first click
 * with the stored language and forwarding its snapshot request. Refresh pulls the current legend,
 * picture and frame from the content source, and pushes the last joined readout line, only while
 * the window is visible. Readouts and the language are stored, so they reach the window at the
 * next refresh or when it is made.
 */
#include "ui/bigview/BigViewController.h"

#include "ui/bigview/Form_BigView.h"
#include "ui/widgets/ControlFactory.h"
#include "ui/widgets/ControlTexts.h"
#include "ui/widgets/HandlerWiring.h"

#include <QPushButton>

TBigViewController::TBigViewController(QWidget *container, QWidget *window, QObject *parent)
    : QObject(parent), fWindow(window) {
    // Below the record-and-play group, right of the export button.
    btn_BigView = NewButton(container, "btn_BigView", QRect(1411, 690, 66, 28));
    OnClick(window, this, btn_BigView, &TBigViewController::btn_BigViewClick);
}

bool TBigViewController::Shows() const {
    return fBigView && fBigView->isVisible();
}

void TBigViewController::UpdateLanguageShow(int32_t lanNum) {
    fLanguageNum = lanNum;
    ApplyControlTexts({btn_BigView, fBigView}, lanNum);
    if (fBigView)
        fBigView->SetLanguageNum(lanNum);
}

void TBigViewController::btn_BigViewClick(QObject *) {
    // Made once; later clicks reuse the same window and connection.
    if (!fBigView) {
        fBigView = new TForm_BigView(fWindow);
        fBigView->SetLanguageNum(fLanguageNum);
        connect(fBigView, &TForm_BigView::SnapshotRequested, this, &TBigViewController::SnapshotRequested);
    }
    fBigView->show();
    fBigView->raise();
    fBigView->activateWindow();
    // Fills the window at once instead of waiting for the next picture.
    Refresh();
}

void TBigViewController::SetReadouts(const TLiveReadouts &r) {
    // The six readouts are joined by four spaces; the line reaches the window only at the next
    // Refresh.
    fReadouts =
        QStringList{r.Vdd, r.Ta, r.CenterTemp, r.MaxTemp, r.MinTemp, r.AvgTemp}.join(QStringLiteral("    "));
}

void TBigViewController::Refresh() {
    // While hidden the source is not called, so no content is built for a window nobody sees.
    if (!Shows() || !fSource)
        return;
    const TBigViewContent content = fSource();
    fBigView->SetLegend(content.LegendBar, content.LegendLabels);
    fBigView->SetReadouts(fReadouts);
    fBigView->ShowPicture(content.Picture, content.Frame);
}
