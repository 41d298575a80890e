// SPDX-License-Identifier: GPL-2.0-or-later
// The main toolbar's buttons, label modes and customisation.
#include "app/widgets/CommandToolbar.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QSet>
#include <QShortcut>
#include <QToolButton>

#include "app/widgets/CustomiseToolbarDialog.h"

namespace brivane::app {

namespace {
constexpr int kIconPixels = 32;
constexpr int kLabelPaddingPixels = 10;
}  // namespace

// Each button gets one action, made once and owned by the toolbar. Its data is the command, and it
// emits commandTriggered with that command. The label mode and the reset order are applied last,
// so that the bar is built from the actions.
CommandToolbar::CommandToolbar(QWidget* parent) : QToolBar(parent) {
  setObjectName(QStringLiteral("commandToolbar"));
  setMovable(false);
  setFloatable(false);
  setIconSize(QSize(kIconPixels, kIconPixels));
  for (int i = 0; i < kToolbarButtonCount; ++i) {
    const ToolbarButtonInfo& info = toolbarButton(i);
    auto* a = new QAction(icon(info.icon), QString::fromUtf8(info.text), this);
    a->setData(info.command);
    const int command = info.command;
    connect(a, &QAction::triggered, this, [this, command] { emit commandTriggered(command); });
    // Indexed by button index, not by command; action() converts between them.
    m_actions[static_cast<size_t>(i)] = a;
  }
  setLabelMode(kTextBelow);
  setOrder(resetToolbarOrder());
}

void CommandToolbar::setLabelMode(int mode) {
  // Out-of-range modes fall back to text below; kStyles is indexed by the mode itself.
  if (mode < kIconsOnly || mode > kTextBeside) mode = kTextBelow;
  m_labelMode = mode;
  static constexpr Qt::ToolButtonStyle kStyles[] = {
      Qt::ToolButtonIconOnly, Qt::ToolButtonTextUnderIcon, Qt::ToolButtonTextBesideIcon};
  setToolButtonStyle(kStyles[mode]);
  sizeButtons();
}

// Separators are kept as given, repeats included; out-of-range entries and second places of a
// button are dropped.
void CommandToolbar::setOrder(const std::vector<int>& order) {
  m_order.clear();
  std::array<bool, kToolbarButtonCount> placed{};
  for (int entry : order) {
    if (entry == kToolbarSeparator) {
      m_order.push_back(entry);
    } else if (entry >= 0 && entry < kToolbarButtonCount && !placed[static_cast<size_t>(entry)]) {
      // A button stands on the bar once: a second place would show nowhere.
      placed[static_cast<size_t>(entry)] = true;
      m_order.push_back(entry);
    }
  }
  rebuild();
}

QString CommandToolbar::orderText() const {
  return QString::fromStdString(encodeToolbarOrder(m_order));
}

// True only when the cleaned order encodes back to the same text, so false tells the caller that
// something stored was dropped or changed.
bool CommandToolbar::restoreOrder(const QString& stored) {
  const std::string text = stored.toStdString();
  setOrder(toolbarOrderFromStored(text));
  return encodeToolbarOrder(m_order) == text;
}

// Unlike setOrder, this emits orderChanged, so the reset is stored like a user edit.
void CommandToolbar::resetOrder() { applyUserOrder(resetToolbarOrder()); }

void CommandToolbar::applyUserOrder(const std::vector<int>& order) {
  setOrder(order);
  emit orderChanged(orderText());
}

QAction* CommandToolbar::action(int command) const {
  // Commands are offset from button indexes by kToolbarFirstCommand; anything outside the buttons
  // gives null.
  const int index = command - kToolbarFirstCommand;
  if (index < 0 || index >= kToolbarButtonCount) return nullptr;
  return m_actions[static_cast<size_t>(index)];
}

// Only buttons on the bar are searched, in bar order, so the first one whose mnemonic matches
// wins; 0 means none.
int CommandToolbar::commandForAccelerator(QChar letter) const {
  const QKeySequence wanted = QKeySequence::mnemonic(QStringLiteral("&") + letter);
  for (int entry : m_order) {
    if (entry == kToolbarSeparator) continue;
    QAction* a = m_actions[static_cast<size_t>(entry)];
    if (QKeySequence::mnemonic(a->text()) == wanted) return a->data().toInt();
  }
  return 0;
}

void CommandToolbar::rebuildAccelerators() {
  // The old shortcuts are deleted first, since the order, and so the owner of each letter, may
  // have changed.
  qDeleteAll(m_accelerators);
  m_accelerators.clear();
  // One shortcut per letter, resolved by the lookup: "Proper&ty" and "&Tools"
  // share T, and the button that comes first on the bar takes it, where two
  // action shortcuts would block each other.
  QSet<QChar> letters;
  for (int entry : m_order) {
    if (entry == kToolbarSeparator) continue;
    const QString text = m_actions[static_cast<size_t>(entry)]->text();
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    // Text without '&', or ending in it, has no letter.
    if (at < 0 || at + 1 >= text.size()) continue;
    const QChar letter = text.at(at + 1).toUpper();
    if (letters.contains(letter)) continue;
    letters.insert(letter);
    auto* shortcut = new QShortcut(QKeySequence::mnemonic(QStringLiteral("&") + letter), this,
                                   nullptr, nullptr, Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, letter] {
      // The owner is looked up when the key is pressed, not when the shortcut is made.
      if (int command = commandForAccelerator(letter)) action(command)->trigger();
    });
    m_accelerators.push_back(shortcut);
  }
}

void CommandToolbar::rebuild() {
  // The button actions stay ours across rebuilds; the separators made by the
  // last build go with it.
  const QList<QAction*> old = actions();
  // clear() only takes the actions off the bar; the separators it made are deleted next, while the
  // button actions stay in m_actions for reuse.
  clear();
  for (QAction* a : old)
    if (a->isSeparator()) delete a;
  for (int entry : m_order) {
    if (entry == kToolbarSeparator)
      addSeparator();
    else
      addAction(m_actions[static_cast<size_t>(entry)]);
  }
  // Both follow m_order, so they are redone after every new order.
  rebuildAccelerators();
  sizeButtons();
}

// Only buttons on the bar count; widgetForAction gives each one's QToolButton. In the other label
// modes the width stays 0, which leaves each button its own size.
void CommandToolbar::sizeButtons() {
  QList<QToolButton*> buttons;
  for (int entry : m_order) {
    if (entry == kToolbarSeparator) continue;
    if (auto* b =
            qobject_cast<QToolButton*>(widgetForAction(m_actions[static_cast<size_t>(entry)])))
      buttons.append(b);
  }
  int width = 0;
  if (m_labelMode == kTextBelow) {
    // The widest label plus 10 pixels, but never narrower than the style
    // draws the widest button, so that all come out equal.
    for (QToolButton* b : buttons) {
      b->setMinimumWidth(0);
      // For example, labels 60 and 84 px wide give 94 px, unless the style draws some button
      // wider.
      width = std::max({width, fontMetrics().horizontalAdvance(b->text()) + kLabelPaddingPixels,
                        b->sizeHint().width()});
    }
  }
  for (QToolButton* b : buttons) b->setMinimumWidth(width);
  updateGeometry();
}

void CommandToolbar::customise() {
  // Modal; each orderEdited from the dialog is applied at once and emits orderChanged.
  CustomiseToolbarDialog dialog(m_order, this);
  connect(&dialog, &CustomiseToolbarDialog::orderEdited, this, &CommandToolbar::applyUserOrder);
  dialog.exec();
}

void CommandToolbar::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  // Grouped under the menu, so that only one mode shows checked; the group goes with the menu.
  auto* group = new QActionGroup(&menu);
  const char* names[] = {"Icons Only", "Text Below Icons", "Text Beside Icons"};
  for (int mode = kIconsOnly; mode <= kTextBeside; ++mode) {
    // names is indexed by the mode, in the same order as kStyles.
    QAction* a = menu.addAction(QString::fromUtf8(names[mode]));
    a->setCheckable(true);
    a->setChecked(mode == m_labelMode);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, mode] {
      setLabelMode(mode);
      emit labelModeChanged(mode);
    });
  }
  menu.addSeparator();
  connect(menu.addAction(QStringLiteral("Customize Toolbar...")), &QAction::triggered, this,
          &CommandToolbar::customise);
  menu.exec(event->globalPos());
}

void CommandToolbar::changeEvent(QEvent* event) {
  QToolBar::changeEvent(event);
  // Font and style changes alter label and button widths, so the equal width is measured again.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) sizeButtons();
}

}  // namespace brivane::app
