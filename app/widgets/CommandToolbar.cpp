// SPDX-License-Identifier: GPL-2.0-or-later
// The main toolbar's buttons, label modes and customisation.
#include "app/widgets/CommandToolbar.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>

#include "app/widgets/CustomiseToolbarDialog.h"

namespace brivane::app {

namespace {
constexpr int kIconPixels = 32;
constexpr int kLabelPaddingPixels = 10;
}  // namespace

CommandToolbar::CommandToolbar(QWidget* parent) : QToolBar(parent) {
  setObjectName(QStringLiteral("commandToolbar"));
  setMovable(false);
  setFloatable(false);
  setIconSize(QSize(kIconPixels, kIconPixels));
  for (int i = 0; i < kToolbarButtonCount; ++i) {
    const ToolbarButtonInfo& info = toolbarButton(i);
    auto* a = new QAction(icon(info.icon), QString::fromUtf8(info.text), this);
    a->setData(info.command);
    // Alt plus the marked letter, as the buttons' texts promise; the shortcut
    // lives only while the action sits on the bar.
    a->setShortcut(QKeySequence::mnemonic(a->text()));
    a->setShortcutContext(Qt::WindowShortcut);
    const int command = info.command;
    connect(a, &QAction::triggered, this, [this, command] { emit commandTriggered(command); });
    m_actions[static_cast<size_t>(i)] = a;
  }
  setLabelMode(kTextBelow);
  setOrder(resetToolbarOrder());
}

void CommandToolbar::setLabelMode(int mode) {
  if (mode < kIconsOnly || mode > kTextBeside) mode = kTextBelow;
  m_labelMode = mode;
  static constexpr Qt::ToolButtonStyle kStyles[] = {
      Qt::ToolButtonIconOnly, Qt::ToolButtonTextUnderIcon, Qt::ToolButtonTextBesideIcon};
  setToolButtonStyle(kStyles[mode]);
  sizeButtons();
}

void CommandToolbar::setOrder(const std::vector<int>& order) {
  m_order.clear();
  for (int entry : order)
    if (entry == kToolbarSeparator || (entry >= 0 && entry < kToolbarButtonCount))
      m_order.push_back(entry);
  rebuild();
}

QString CommandToolbar::orderText() const {
  return QString::fromStdString(encodeToolbarOrder(m_order));
}

bool CommandToolbar::restoreOrder(const QString& stored) {
  const std::string text = stored.toStdString();
  setOrder(toolbarOrderFromStored(text));
  return encodeToolbarOrder(m_order) == text;
}

void CommandToolbar::resetOrder() { applyUserOrder(resetToolbarOrder()); }

void CommandToolbar::applyUserOrder(const std::vector<int>& order) {
  setOrder(order);
  emit orderChanged(orderText());
}

QAction* CommandToolbar::action(int command) const {
  const int index = command - kToolbarFirstCommand;
  if (index < 0 || index >= kToolbarButtonCount) return nullptr;
  return m_actions[static_cast<size_t>(index)];
}

int CommandToolbar::commandForAccelerator(QChar letter) const {
  const QKeySequence wanted(QKeyCombination(Qt::AltModifier, Qt::Key(letter.toUpper().unicode())));
  for (int entry : m_order) {
    if (entry == kToolbarSeparator) continue;
    QAction* a = m_actions[static_cast<size_t>(entry)];
    if (a->shortcut() == wanted) return a->data().toInt();
  }
  return 0;
}

void CommandToolbar::rebuild() {
  // The button actions stay ours across rebuilds; the separators made by the
  // last build go with it.
  const QList<QAction*> old = actions();
  clear();
  for (QAction* a : old)
    if (a->isSeparator()) delete a;
  for (int entry : m_order) {
    if (entry == kToolbarSeparator)
      addSeparator();
    else
      addAction(m_actions[static_cast<size_t>(entry)]);
  }
  sizeButtons();
}

void CommandToolbar::sizeButtons() {
  int widest = 0;
  if (m_labelMode == kTextBelow) {
    for (int entry : m_order)
      if (entry != kToolbarSeparator)
        widest = std::max(widest, fontMetrics().horizontalAdvance(
                                      m_actions[static_cast<size_t>(entry)]->iconText()));
    widest += kLabelPaddingPixels;
  }
  for (int entry : m_order) {
    if (entry == kToolbarSeparator) continue;
    auto* button =
        qobject_cast<QToolButton*>(widgetForAction(m_actions[static_cast<size_t>(entry)]));
    if (!button) continue;
    button->setMinimumWidth(m_labelMode == kTextBelow ? widest : 0);
  }
  updateGeometry();
}

void CommandToolbar::customise() {
  CustomiseToolbarDialog dialog(m_order, this);
  connect(&dialog, &CustomiseToolbarDialog::orderEdited, this, &CommandToolbar::applyUserOrder);
  dialog.exec();
}

void CommandToolbar::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  auto* group = new QActionGroup(&menu);
  const char* names[] = {"Icons Only", "Text Below Icons", "Text Beside Icons"};
  for (int mode = kIconsOnly; mode <= kTextBeside; ++mode) {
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
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) sizeButtons();
}

}  // namespace brivane::app
