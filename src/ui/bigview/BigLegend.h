#pragma once
// The colour legend of the big view: the bar stretched to the control's height (the
// hottest colour at the top) with the eleven temperature labels beside it, the first
// at the top.

#include <QImage>
#include <QStringList>
#include <QWidget>

class TBigLegend : public QWidget {
    Q_OBJECT
public:
    explicit TBigLegend(QWidget *parent = nullptr);

    // `bar`: the legend's colours from the top (hottest) down; `labels` from the top down.
    void SetLegend(const QImage &bar, const QStringList &labels);
    const QStringList &Labels() const { return fLabels; }
    // Where the bar is drawn, in control pixels.
    QRect BarRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage fBar;
    QStringList fLabels;
};
