// SPDX-License-Identifier: GPL-2.0-or-later
// The Alt+letter keys of a window as its user meets them: the visible
// controls and shortcuts that claim each key, and the labels that show their
// '&' as a character instead of marking a key.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QSet>
#include <QShortcut>
#include <QStringList>
#include <QWidget>

namespace brivane::test {

struct AltKeys {
  QMap<QString, QStringList> owners;  // "Alt+F" -> who claims it
  QStringList literalAmpersands;      // labels that show '&' as it stands

  // The keys claimed more than once, as "Alt+F: a, b".
  QStringList clashes() const {
    QStringList list;
    for (auto it = owners.begin(); it != owners.end(); ++it)
      if (it.value().size() > 1) list << it.key() + ": " + it.value().join(", ");
    return list;
  }
};

inline AltKeys altKeysOf(QWidget* window) {
  AltKeys keys;
  auto name = [](const QObject* o, const QString& text) {
    return (o->objectName().isEmpty() ? QString::fromUtf8(o->metaObject()->className())
                                      : o->objectName()) +
           " \"" + text + "\"";
  };
  auto claim = [&](const QKeySequence& key, const QString& who) {
    if (!key.isEmpty() && (key[0].keyboardModifiers() & Qt::AltModifier))
      keys.owners[key.toString()] << who;
  };
  QSet<QAction*> seen;  // an action on several widgets is one shortcut
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    if (!w->isVisible() || !w->isEnabled()) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      claim(QKeySequence::mnemonic(button->text()), name(button, button->text()));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      if (QKeySequence::mnemonic(label->text()).isEmpty()) continue;
      if (label->buddy())
        claim(QKeySequence::mnemonic(label->text()), name(label, label->text()));
      else
        keys.literalAmpersands << name(label, label->text());
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      claim(QKeySequence::mnemonic(group->title()), name(group, group->title()));
    }
    for (QAction* action : w->actions())
      if (action->isEnabled() && !seen.contains(action) && (seen.insert(action), true))
        for (const QKeySequence& key : action->shortcuts())
          claim(key, name(action, action->text()));
  }
  for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
    auto* parent = qobject_cast<QWidget*>(shortcut->parent());
    if (!shortcut->isEnabled() || !parent || !parent->isVisible()) continue;
    for (const QKeySequence& key : shortcut->keys())
      claim(key, "shortcut of " + name(parent, key.toString()));
  }
  return keys;
}

}  // namespace brivane::test
