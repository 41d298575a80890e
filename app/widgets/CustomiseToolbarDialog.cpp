// SPDX-License-Identifier: GPL-2.0-or-later
// Editing the toolbar's order in two lists.
#include "app/widgets/CustomiseToolbarDialog.h"

#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "app/widgets/ToolbarOrder.h"
#include "ui_CustomiseToolbarDialog.h"

namespace brivane::app {

namespace {

// Builds one list row for an order entry. A separator gets the plain label "Separator". A button
// gets its icon and its text with the '&' marks removed, so "Proper&ty" shows as "Property". The
// entry itself is kept under Qt::UserRole, where addSelected reads it back.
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

// Counts the real buttons in an order, leaving out separators; removeSelected and updateButtons
// use it to keep at least one button on the bar.
int buttonsIn(const std::vector<int>& order) {
  return static_cast<int>(
      std::count_if(order.begin(), order.end(), [](int e) { return e != kToolbarSeparator; }));
}

}  // namespace

CustomiseToolbarDialog::CustomiseToolbarDialog(std::vector<int> order, QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::CustomiseToolbarDialog>()),
      m_order(std::move(order)) {
  m_ui->setupUi(this);
  connect(m_ui->addButton, &QPushButton::clicked, this, &CustomiseToolbarDialog::addSelected);
  connect(m_ui->removeButton, &QPushButton::clicked, this, &CustomiseToolbarDialog::removeSelected);
  connect(m_ui->upButton, &QPushButton::clicked, this, [this] { moveSelected(-1); });
  connect(m_ui->downButton, &QPushButton::clicked, this, [this] { moveSelected(1); });
  connect(m_ui->resetButton, &QPushButton::clicked, this, &CustomiseToolbarDialog::reset);
  connect(m_ui->availableButtons, &QListWidget::itemDoubleClicked, this,
          &CustomiseToolbarDialog::addSelected);
  connect(m_ui->currentButtons, &QListWidget::itemDoubleClicked, this,
          &CustomiseToolbarDialog::removeSelected);
  connect(m_ui->availableButtons, &QListWidget::currentRowChanged, this,
          &CustomiseToolbarDialog::updateButtons);
  connect(m_ui->currentButtons, &QListWidget::currentRowChanged, this,
          &CustomiseToolbarDialog::updateButtons);
  refill(0);
}

CustomiseToolbarDialog::~CustomiseToolbarDialog() = default;

void CustomiseToolbarDialog::refill(int currentRow) {
  // Both lists are rebuilt from m_order on every change, so they cannot drift from it. The
  // available list always starts with a separator, which may be added any number of times. After
  // it come only the buttons not yet in the order, so no button can be added twice.
  m_ui->availableButtons->clear();
  m_ui->availableButtons->addItem(makeItem(kToolbarSeparator));
  for (int i = 0; i < kToolbarButtonCount; ++i)
    if (std::find(m_order.begin(), m_order.end(), i) == m_order.end())
      m_ui->availableButtons->addItem(makeItem(i));
  m_ui->availableButtons->setCurrentRow(0);
  m_ui->currentButtons->clear();
  for (int entry : m_order) m_ui->currentButtons->addItem(makeItem(entry));
  // Keeps the selection in range: after the last of five rows is removed, the order is four long
  // and row 3 is selected.
  m_ui->currentButtons->setCurrentRow(
      std::clamp(currentRow, 0, static_cast<int>(m_order.size()) - 1));
  updateButtons();
}

void CustomiseToolbarDialog::updateButtons() {
  const int row = m_ui->currentButtons->currentRow();
  const int n = static_cast<int>(m_order.size());
  // True when the selected row is a button and no other button is left, the case removeSelected
  // refuses.
  const bool lastButton = row >= 0 && row < n &&
                          m_order[static_cast<size_t>(row)] != kToolbarSeparator &&
                          buttonsIn(m_order) <= 1;
  m_ui->addButton->setEnabled(m_ui->availableButtons->currentRow() >= 0);
  m_ui->removeButton->setEnabled(row >= 0 && row < n && !lastButton);
  // Up needs a row above and Down a row below; with three entries and row 2 selected, only Up is
  // enabled.
  m_ui->upButton->setEnabled(row > 0 && row < n);
  m_ui->downButton->setEnabled(row >= 0 && row + 1 < n);
}

void CustomiseToolbarDialog::changed(int currentRow) {
  // Every command ends here: the lists are rebuilt around the new selection, then the whole order
  // is reported.
  refill(currentRow);
  emit orderEdited(m_order);
}

void CustomiseToolbarDialog::addSelected() {
  QListWidgetItem* item = m_ui->availableButtons->currentItem();
  if (!item) return;
  const int entry = item->data(Qt::UserRole).toInt();
  // The new entry goes before the selected row and becomes the selection; with no selection (row
  // -1) it is appended. Example: order {0, 1, 2}, row 1 selected, Options (3) chosen gives {0, 3,
  // 1, 2} with row 1 selected.
  int at = m_ui->currentButtons->currentRow();
  if (at < 0 || at > static_cast<int>(m_order.size())) at = static_cast<int>(m_order.size());
  m_order.insert(m_order.begin() + at, entry);
  changed(at);
}

void CustomiseToolbarDialog::removeSelected() {
  const int row = m_ui->currentButtons->currentRow();
  if (row < 0 || row >= static_cast<int>(m_order.size())) return;
  // An empty bar would be stored as an empty text, which reads back as
  // "never customised": keep one button.
  if (m_order[static_cast<size_t>(row)] != kToolbarSeparator && buttonsIn(m_order) <= 1) return;
  // Separators can always go; the selection stays on the same row index, now the entry that
  // followed.
  m_order.erase(m_order.begin() + row);
  changed(row);
}

void CustomiseToolbarDialog::moveSelected(int step) {
  const int row = m_ui->currentButtons->currentRow();
  const int to = row + step;
  if (row < 0 || to < 0 || to >= static_cast<int>(m_order.size())) return;
  // The selection follows the moved entry, so repeated clicks keep moving the same entry.
  std::swap(m_order[static_cast<size_t>(row)], m_order[static_cast<size_t>(to)]);
  changed(to);
}

void CustomiseToolbarDialog::reset() {
  m_order = resetToolbarOrder();
  changed(0);
}

}  // namespace brivane::app
