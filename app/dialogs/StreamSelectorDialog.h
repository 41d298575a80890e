// SPDX-License-Identifier: GPL-2.0-or-later
// The stream selector an input module opens when a movie holds more than one
// video or sound track: a list of the tracks, grouped under headings, in
// which the module keeps one choice per group; OK takes the choice.
//
// The module drives the dialog: it fills the list and sets the selection
// through ModuleWindows; a click toggles the line under it and is reported
// back to the module, which then shows the selection its rules give.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>

class QListWidget;
class QPushButton;

namespace Ui {
class StreamSelectorDialog;
}

namespace brivane::app {

class StreamSelectorDialog : public QDialog {
  Q_OBJECT

 public:
  explicit StreamSelectorDialog(QWidget* parent = nullptr);
  ~StreamSelectorDialog() override;

  // Controls by the modules' ids: the caption (0), the explanation (1140),
  // the OK button (1).
  void setControlText(uint32_t controlId, const QString& text);

  // The list (1029). Changes made here are not reported as user changes.
  int addLine(const QString& text);
  int lineCount() const;
  bool isLineSelected(int line) const;
  void setLineSelected(int line, bool selected);

  // Called after each change of the selection by the user.
  void setSelectionHandler(std::function<void()> handler) { m_onChange = std::move(handler); }

  QListWidget* list() const;
  QPushButton* okButton() const;
  QString explanation() const;

 private:
  void userChangedSelection();

  std::unique_ptr<Ui::StreamSelectorDialog> m_ui;
  std::function<void()> m_onChange;
  bool m_quiet = false;  // true while the module sets the selection
};

}  // namespace brivane::app
