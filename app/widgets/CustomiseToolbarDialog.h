// SPDX-License-Identifier: GPL-2.0-or-later
// The toolbar's customise dialog: the buttons that can be added (always a
// separator, and every button not on the bar) beside the bar's current order.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

namespace Ui {
class CustomiseToolbarDialog;
}

namespace brivane::app {

class CustomiseToolbarDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CustomiseToolbarDialog(std::vector<int> order, QWidget* parent = nullptr);
  ~CustomiseToolbarDialog() override;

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

  std::unique_ptr<Ui::CustomiseToolbarDialog> m_ui;
  std::vector<int> m_order;
};

}  // namespace brivane::app
