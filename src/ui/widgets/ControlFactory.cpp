/*
 * Builds each kind of control through Named, which sets its object name and catalogue hint, then
 * gives it its catalogue caption or items and its geometry. ControlTexts later matches that object
 * name to swap in the English texts, so a control built here can be translated only under its
 * catalogue name.
 */
#include "ui/widgets/ControlFactory.h"

#include "ui/support/TextCatalogue.h"
#include "ui/widgets/AutoSizeLabels.h"
#include "ui/widgets/ComboUtil.h"
#include "ui/widgets/EditableList.h"
#include "ui/widgets/ReadoutLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// Name and stored hint, common to every control.
template <class W>
W *Named(W *w, const char *name) {
    w->setObjectName(QString::fromLatin1(name));
    // For an editable list the hint goes to TEditableList::SetHint, which keeps it under the full
    // text of a cut-off item; any other control gets it as its tooltip.
    SetControlHint(w, ControlTexts(name).Hint);
    return w;
}

}  // namespace

QLabel *NewLabel(QWidget *parent, const char *name, int left, int top) {
    auto *label = Named(new QLabel(ControlTexts(name).Caption, parent), name);
    // Plain text, so a caption containing angle brackets is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    // Sized after the move; resizing keeps the top-left corner, so the label grows right and down
    // from (left, top).
    MakeAutoSize(label);
    return label;
}

TReadoutLabel *NewReadout(QWidget *parent, const char *name, int left, int top, int right) {
    auto *label = Named(new TReadoutLabel(ControlTexts(name).Caption, parent), name);
    label->move(left, top);
    // Passes the width right - left to FixSize; for example left 100 and right 180 give 80.
    label->FixSize(right - left);
    return label;
}

TEditableList *NewList(QWidget *parent, const char *name, const QRect &geometry, int index,
                       const QStringList &items) {
    auto *box = Named(new TEditableList(parent), name);
    // An empty items list falls back to the catalogue's items.
    box->addItems(items.isEmpty() ? ControlTexts(name).Items : items);
    box->setGeometry(geometry);
    SelectItemQuiet(box, index);
    return box;
}

QLineEdit *NewEdit(QWidget *parent, const char *name, const QRect &geometry, const QString &text,
                   bool digitsOnly) {
    auto *edit = Named(new QLineEdit(text, parent), name);
    edit->setGeometry(geometry);
    if (digitsOnly) {
        // The pattern also matches the empty string, so the user can clear the box.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    }
    return edit;
}

QCheckBox *NewCheck(QWidget *parent, const char *name, const QRect &geometry, bool checked) {
    auto *check = Named(new QCheckBox(ControlTexts(name).Caption, parent), name);
    check->setGeometry(geometry);
    check->setChecked(checked);
    return check;
}

QPushButton *NewButton(QWidget *parent, const char *name, const QRect &geometry) {
    auto *button = Named(new QPushButton(ControlTexts(name).Caption, parent), name);
    button->setGeometry(geometry);
    // Not auto-default, so pressing Enter in a dialog does not press this button just because it
    // has focus.
    button->setAutoDefault(false);
    return button;
}

QGroupBox *NewGroup(QWidget *parent, const char *name, const QRect &geometry) {
    auto *group = Named(new QGroupBox(ControlTexts(name).Caption, parent), name);
    group->setGeometry(geometry);
    return group;
}
