// SPDX-License-Identifier: GPL-2.0-or-later
// The toolbar's customise dialog: the buttons that can be added (always a
// separator, and every button not on the bar) beside the bar's current order.
#pragma once

#include <QDialog>
#include <vector>

class QListWidget;
class QPushButton;

namespace brivane::app {

class CustomiseToolbarDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CustomiseToolbarDialog(std::vector<int> order, QWidget* parent = nullptr);

  const std::vector<int>& order() const { return m_order; }

  // The dialog's commands, also for a test to drive. Each change emits
  // orderEdited with the whole new order.
  void addSelected();     // inserts the chosen available entry before the current row
  void removeSelected();  // the bar keeps at least one button
  void moveSelected(int step);
  void reset();

 signals:
  void orderEdited(const std::vector<int>& order);

 private:
  void refill(int currentRow);
  void updateButtons();
  void changed(int currentRow);

  std::vector<int> m_order;
  QListWidget* m_available = nullptr;
  QListWidget* m_current = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_remove = nullptr;
  QPushButton* m_up = nullptr;
  QPushButton* m_down = nullptr;
};

}  // namespace brivane::app
