// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the options window's controls by name and caption.
#include "tests/plugins/avi/dialog/DialogDriver.h"

#include <QApplication>
#include <QGridLayout>
#include <QTimer>

namespace brivane::test {

// Polls every 10 ms because the module opens its window inside the command call, which blocks in
// the window's own event loop; the timer still fires from that loop. The timer has no parent and
// deletes itself once a window is found.
void whenModalShows(std::function<void(QDialog&)> step) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Before the window shows there may be no modal widget, or one not yet visible, so polling
    // goes on.
    if (!dialog || !dialog->isVisible()) return;
    // Stopped before step runs: step may open a nested modal window, and this timer would
    // otherwise fire again inside that window's loop.
    timer->stop();
    timer->deleteLater();
    step(*dialog);
  });
  timer->start();
}

QListWidget* listNamed(QDialog& dialog, const char* objectName) {
  return dialog.findChild<QListWidget*>(objectName);
}

QPushButton* buttonText(QWidget& window, const QString& text) {
  for (auto* b : window.findChildren<QPushButton*>())
    if (b->text().remove('&') == text) return b;
  return nullptr;
}

QString valueBeside(QDialog& dialog, const QString& caption) {
  for (auto* grid : dialog.findChildren<QGridLayout*>())
    for (int i = 0; i < grid->count(); ++i) {
      auto* label = qobject_cast<QLabel*>(grid->itemAt(i)->widget());
      // The first label with exactly this caption decides the result, even if no label stands
      // beside it.
      if (!label || label->text() != caption) continue;
      int row = 0, column = 0, rows = 0, columns = 0;
      grid->getItemPosition(i, &row, &column, &rows, &columns);
      // The cell one column to the right; null when that cell is empty.
      QLayoutItem* beside = grid->itemAtPosition(row, column + 1);
      auto* value = beside ? qobject_cast<QLabel*>(beside->widget()) : nullptr;
      return value ? value->text() : QString();
    }
  return {};
}

int rowContaining(const QListWidget& list, const QString& text) {
  for (int i = 0; i < list.count(); ++i)
    if (list.item(i)->text().contains(text)) return i;
  return -1;
}

}  // namespace brivane::test
