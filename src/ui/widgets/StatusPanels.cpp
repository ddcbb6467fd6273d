#include "ui/widgets/StatusPanels.h"

#include "ui/support/TextCatalogue.h"
#include "ui/widgets/ReadoutLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace {

// A panel's text changes with every frame. A label whose size may follow its text
// makes the bar, and with it the whole window, lay itself out again at each change;
// a panel of fixed size does not. The tooltip (the whole text, when the panel cuts
// it) is worked out when it is asked for rather than at every change.
class TPanelLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    bool event(QEvent *event) override {
        if (event->type() == QEvent::ToolTip) {
            const bool cut = fontMetrics().horizontalAdvance(text()) > contentsRect().width();
            setToolTip(cut ? text() : QString());
        }
        return QLabel::event(event);
    }
};

}  // namespace

TStatusPanels::TStatusPanels(QWidget *parent) : QStatusBar(parent) {
    setSizeGripEnabled(true);
}

int TStatusPanels::AddPanel(int width, const QString &text, bool stretch) {
    auto *panel = new TPanelLabel(text, this);
    panel->setObjectName(QStringLiteral("%1_Panel%2").arg(objectName()).arg(fPanels.size()));
    if (stretch)
        panel->setMinimumWidth(width);
    else
        panel->setFixedWidth(width);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setTextFormat(Qt::PlainText);
    // Opaque: a new text repaints the panel, not the bar beneath it as well.
    panel->setAutoFillBackground(true);
    panel->setFixedHeight(AnyLineHeight(panel));
    addWidget(panel, stretch ? 1 : 0);
    fPanels.append(panel);
    return int(fPanels.size()) - 1;
}

QLabel *TStatusPanels::Panel(int index) const {
    return (index >= 0 && index < fPanels.size()) ? fPanels[index] : nullptr;
}

QString TStatusPanels::PanelText(int index) const {
    const QLabel *panel = Panel(index);
    return panel ? panel->text() : QString();
}

void TStatusPanels::SetPanelText(int index, const QString &text) {
    QLabel *panel = Panel(index);
    if (!panel || panel->text() == text)
        return;  // an unchanged text costs no repaint
    panel->setText(text);
    emit PanelTextChanged(index);
}

TStatusPanels *NewStoredStatusBar(QWidget *parent, const QFont &font) {
    auto *bar = new TStatusPanels(parent);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    constexpr int kPanelPadding = 12;  // the panel's frame and margins around its text
    const QFontMetrics fm(font);
    for (int panel = 0; panel < StoredPanelCount; ++panel) {
        int width = StoredPanelWidth(panel);
        for (const QString &text : LongestPanelTexts(panel))
            width = std::max(width, fm.horizontalAdvance(text) + kPanelPadding);
        bar->AddPanel(width, StoredPanelText(panel), panel == StoredPanelCount - 1);
    }
    return bar;
}
