// SPDX-License-Identifier: GPL-2.0-or-later
// Editing the toolbar's order in two lists.
#include "app/widgets/CustomiseToolbarDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/widgets/ToolbarOrder.h"

namespace brivane::app {

namespace {

QListWidgetItem* makeItem(int entry) {
  auto* item = new QListWidgetItem;
  if (entry == kToolbarSeparator) {
    item->setText(QStringLiteral("Separator"));
  } else {
    const ToolbarButtonInfo& info = toolbarButton(entry);
    item->setIcon(icon(info.icon));
    item->setText(QString::fromUtf8(info.text).remove(QLatin1Char('&')));
  }
  item->setData(Qt::UserRole, entry);
  return item;
}

int buttonsIn(const std::vector<int>& order) {
  return static_cast<int>(
      std::count_if(order.begin(), order.end(), [](int e) { return e != kToolbarSeparator; }));
}

}  // namespace

CustomiseToolbarDialog::CustomiseToolbarDialog(std::vector<int> order, QWidget* parent)
    : QDialog(parent), m_order(std::move(order)) {
  setObjectName(QStringLiteral("customiseToolbarDialog"));
  setWindowTitle(QStringLiteral("Customize Toolbar"));
  m_available = new QListWidget(this);
  m_available->setObjectName(QStringLiteral("availableButtons"));
  m_current = new QListWidget(this);
  m_current->setObjectName(QStringLiteral("currentButtons"));
  for (auto* list : {m_available, m_current}) list->setIconSize(QSize(24, 24));
  m_add = new QPushButton(QStringLiteral("&Add ->"), this);
  m_remove = new QPushButton(QStringLiteral("<- &Remove"), this);
  m_up = new QPushButton(QStringLiteral("Move &Up"), this);
  m_down = new QPushButton(QStringLiteral("Move &Down"), this);
  auto* resetButton = new QPushButton(QStringLiteral("R&eset"), this);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);

  auto* grid = new QGridLayout(this);
  auto* availableLabel = new QLabel(QStringLiteral("A&vailable toolbar buttons:"), this);
  availableLabel->setBuddy(m_available);
  auto* currentLabel = new QLabel(QStringLiteral("&Current toolbar buttons:"), this);
  currentLabel->setBuddy(m_current);
  grid->addWidget(availableLabel, 0, 0);
  grid->addWidget(currentLabel, 0, 2);
  grid->addWidget(m_available, 1, 0);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(m_add);
  middle->addWidget(m_remove);
  middle->addStretch();
  grid->addLayout(middle, 1, 1);
  grid->addWidget(m_current, 1, 2);
  auto* right = new QVBoxLayout;
  right->addWidget(close);
  right->addWidget(resetButton);
  right->addStretch();
  right->addWidget(m_up);
  right->addWidget(m_down);
  grid->addLayout(right, 1, 3);

  connect(m_add, &QPushButton::clicked, this, &CustomiseToolbarDialog::addSelected);
  connect(m_remove, &QPushButton::clicked, this, &CustomiseToolbarDialog::removeSelected);
  connect(m_up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
  connect(m_down, &QPushButton::clicked, this, [this] { moveSelected(1); });
  connect(resetButton, &QPushButton::clicked, this, &CustomiseToolbarDialog::reset);
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::accept);
  connect(m_available, &QListWidget::itemDoubleClicked, this, &CustomiseToolbarDialog::addSelected);
  connect(m_current, &QListWidget::itemDoubleClicked, this,
          &CustomiseToolbarDialog::removeSelected);
  connect(m_available, &QListWidget::currentRowChanged, this,
          &CustomiseToolbarDialog::updateButtons);
  connect(m_current, &QListWidget::currentRowChanged, this, &CustomiseToolbarDialog::updateButtons);
  refill(0);
}

void CustomiseToolbarDialog::refill(int currentRow) {
  m_available->clear();
  m_available->addItem(makeItem(kToolbarSeparator));
  for (int i = 0; i < kToolbarButtonCount; ++i)
    if (std::find(m_order.begin(), m_order.end(), i) == m_order.end())
      m_available->addItem(makeItem(i));
  m_available->setCurrentRow(0);
  m_current->clear();
  for (int entry : m_order) m_current->addItem(makeItem(entry));
  m_current->setCurrentRow(std::clamp(currentRow, 0, static_cast<int>(m_order.size()) - 1));
  updateButtons();
}

void CustomiseToolbarDialog::updateButtons() {
  const int row = m_current->currentRow();
  const int n = static_cast<int>(m_order.size());
  const bool lastButton = row >= 0 && row < n &&
                          m_order[static_cast<size_t>(row)] != kToolbarSeparator &&
                          buttonsIn(m_order) <= 1;
  m_add->setEnabled(m_available->currentRow() >= 0);
  m_remove->setEnabled(row >= 0 && row < n && !lastButton);
  m_up->setEnabled(row > 0 && row < n);
  m_down->setEnabled(row >= 0 && row + 1 < n);
}

void CustomiseToolbarDialog::changed(int currentRow) {
  refill(currentRow);
  emit orderEdited(m_order);
}

void CustomiseToolbarDialog::addSelected() {
  QListWidgetItem* item = m_available->currentItem();
  if (!item) return;
  const int entry = item->data(Qt::UserRole).toInt();
  int at = m_current->currentRow();
  if (at < 0 || at > static_cast<int>(m_order.size())) at = static_cast<int>(m_order.size());
  m_order.insert(m_order.begin() + at, entry);
  changed(at);
}

void CustomiseToolbarDialog::removeSelected() {
  const int row = m_current->currentRow();
  if (row < 0 || row >= static_cast<int>(m_order.size())) return;
  // An empty bar would be stored as an empty text, which reads back as
  // "never customised": keep one button.
  if (m_order[static_cast<size_t>(row)] != kToolbarSeparator && buttonsIn(m_order) <= 1) return;
  m_order.erase(m_order.begin() + row);
  changed(row);
}

void CustomiseToolbarDialog::moveSelected(int step) {
  const int row = m_current->currentRow();
  const int to = row + step;
  if (row < 0 || to < 0 || to >= static_cast<int>(m_order.size())) return;
  std::swap(m_order[static_cast<size_t>(row)], m_order[static_cast<size_t>(to)]);
  changed(to);
}

void CustomiseToolbarDialog::reset() {
  m_order = resetToolbarOrder();
  changed(0);
}

}  // namespace brivane::app
