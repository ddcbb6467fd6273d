/*
 * Switches named controls to English. Each widget's object name is looked up in the catalogue
 * table, which is built once into a hash, and the entry's English caption, items and hint are
 * applied where present. Chinese needs no work, because the builders already stored the Chinese
 * texts.
 */
#include "ui/widgets/ControlTexts.h"

#include "ui/support/TextCatalogue.h"
#include "ui/widgets/ComboUtil.h"
#include "ui/widgets/EditableList.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>

namespace {

// A group gets a title, and labels and buttons get text; any other widget keeps its caption.
void SetCaption(QWidget *w, const QString &text) {
    if (auto *group = qobject_cast<QGroupBox *>(w))
        group->setTitle(text);
    else if (auto *label = qobject_cast<QLabel *>(w))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
        button->setText(text);
}

const QHash<QString, const TControlTexts *> &TextsByName() {
    // Built on the first call and reused afterwards; insert replaces, so for a duplicated name the
    // last table entry wins.
    static const QHash<QString, const TControlTexts *> byName = [] {
        QHash<QString, const TControlTexts *> map;
        for (const TControlTexts &t : ControlTextTable())
            map.insert(QString::fromLatin1(t.Name), &t);
        return map;
    }();
    return byName;
}

void ApplyEnglish(QWidget *w, const TControlTexts &t) {
    // An empty English caption or item list leaves the stored Chinese one in place.
    if (!t.EnglishCaption.isEmpty())
        SetCaption(w, t.EnglishCaption);
    if (!t.EnglishItems.isEmpty())
        if (auto *box = qobject_cast<QComboBox *>(w))
            ReplaceItemsKeepIndex(box, t.EnglishItems);
    switch (t.EnglishHint) {
    case THintInEnglish::Keep: break;
    case THintInEnglish::Clear: SetControlHint(w, QString()); break;
    case THintInEnglish::Replace: SetControlHint(w, t.EnglishHintText); break;
    }
}

void ApplyOne(QWidget *w) {
    const auto &byName = TextsByName();
    if (const auto it = byName.constFind(w->objectName()); it != byName.constEnd())
        ApplyEnglish(w, **it);
}

}  // namespace

void ApplyControlTexts(std::initializer_list<QWidget *> controls, int32_t lanNum) {
    // Language 0 returns at once; every other number applies the English texts.
    if (lanNum == 0)
        return;
    for (QWidget *control : controls) {
        if (!control)
            continue;
        ApplyOne(control);
        // findChildren searches recursively, so children nested inside a group's children are
        // covered too.
        for (QWidget *child : control->findChildren<QWidget *>())
            ApplyOne(child);
    }
}
