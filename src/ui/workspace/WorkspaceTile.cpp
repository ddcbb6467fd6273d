#include "ui/workspace/WorkspaceTile.h"

#include "ui/bigview/BigLegend.h"
#include "ui/bigview/BigPicture.h"
#include "ui/bigview/BigViewController.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

TWorkspaceTile::TWorkspaceTile(int id, QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("tile_%1").arg(id));
    setFrameShape(QFrame::Box);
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
    for (QLabel *label : {lbl_TileName, lbl_TileState, lbl_TileValues}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
    }
    btn_CloseTile = new QToolButton(this);
    btn_CloseTile->setObjectName(QStringLiteral("btn_CloseTile"));
    btn_CloseTile->setText(QStringLiteral("×"));
    btn_CloseTile->setToolTip(tr("Close this module (its link closes)"));
    btn_CloseTile->setAutoRaise(true);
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

    connect(img_WorkspacePicture, &TBigPicture::DoubleClicked, this, &TWorkspaceTile::OpenAlone);
    connect(btn_CloseTile, &QToolButton::clicked, this, &TWorkspaceTile::CloseRequested);
    SetActive(false);
}

void TWorkspaceTile::ShowContent(const TBigViewContent &content) {
    img_WorkspacePicture->SetPicture(content.Picture);
    if (content.LegendLabels != img_WorkspaceLegend->Labels() || !content.LegendBar.isNull())
        img_WorkspaceLegend->SetLegend(content.LegendBar, content.LegendLabels);
}

void TWorkspaceTile::SetCaption(const QString &name, const QString &state, const QString &values) {
    if (lbl_TileName->text() != name)
        lbl_TileName->setText(name);
    if (lbl_TileState->text() != state)
        lbl_TileState->setText(state);
    if (lbl_TileValues->text() != values)
        lbl_TileValues->setText(values);
}

QString TWorkspaceTile::StateText() const {
    return lbl_TileState->text();
}

void TWorkspaceTile::SetActive(bool active) {
    fActive = active;
    // The active tile is framed in the highlight colour, the others in the window's.
    QPalette p = palette();
    p.setColor(QPalette::WindowText,
               active ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
    setPalette(p);
    QFont bold = lbl_TileName->font();
    bold.setBold(active);
    lbl_TileName->setFont(bold);
}

void TWorkspaceTile::mousePressEvent(QMouseEvent *event) {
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
