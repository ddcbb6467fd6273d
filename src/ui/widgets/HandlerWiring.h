#pragma once
// Connecting a control to its handler the window's way: each connection goes through
// Guarded() (an error a handler raises is shown and the program goes on), and every
// handler takes the control that sent the event as its Sender.
//
// How the controls report a change:
// - edit boxes on every text change, text set from code included (textChanged);
// - check boxes whenever their state changes, from the user or from code (toggled);
// - drop-down lists when the user picks an item or types, never when code selects
//   an index (ConnectComboChange);
// - buttons when clicked.

#include "ui/support/ErrorHandler.h"
#include "ui/widgets/ComboUtil.h"
#include "ui/widgets/EditableList.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

// `errorParent` is the window an error dialog belongs to; `owner` holds the handler.
template <class Owner>
using THandlerOf = void (Owner::*)(QObject *);

template <class Owner>
void OnClick(QWidget *errorParent, Owner *owner, QAbstractButton *button, THandlerOf<Owner> handler) {
    QObject::connect(button, &QAbstractButton::clicked, owner,
                     Guarded(errorParent, [owner, button, handler] { (owner->*handler)(button); }));
}

template <class Owner>
void OnToggle(QWidget *errorParent, Owner *owner, QCheckBox *box, THandlerOf<Owner> handler) {
    QObject::connect(box, &QCheckBox::toggled, owner,
                     Guarded(errorParent, [owner, box, handler] { (owner->*handler)(box); }));
}

template <class Owner>
void OnTextChange(QWidget *errorParent, Owner *owner, QLineEdit *edit, THandlerOf<Owner> handler) {
    QObject::connect(edit, &QLineEdit::textChanged, owner,
                     Guarded(errorParent, [owner, edit, handler] { (owner->*handler)(edit); }));
}

template <class Owner>
void OnTimeout(QWidget *errorParent, Owner *owner, QTimer *timer, THandlerOf<Owner> handler) {
    QObject::connect(timer, &QTimer::timeout, owner,
                     Guarded(errorParent, [owner, timer, handler] { (owner->*handler)(timer); }));
}

// A list whose typed text matches no item returns to its last item when editing
// ends. A display list runs its handler again then, so the picture follows the list;
// a device list sends nothing (its handler sent nothing for the typed text).
enum class TOnRevert { RunHandler, Nothing };

template <class Owner>
void OnListChange(QWidget *errorParent, Owner *owner, QComboBox *box, THandlerOf<Owner> handler,
                  TOnRevert onRevert = TOnRevert::RunHandler) {
    auto run = Guarded(errorParent, [owner, box, handler] { (owner->*handler)(box); });
    ConnectComboChange(box, errorParent, run);
    if (auto *list = qobject_cast<TEditableList *>(box); list && onRevert == TOnRevert::RunHandler)
        QObject::connect(list, &TEditableList::RevertedToLastItem, owner, run);
}
