// SPDX-License-Identifier: GPL-2.0-or-later
// The drive chooser of Open Media: one line per disc, the last one chosen
// when the dialog opens.
#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class DriveChooserDialog;
}

namespace brivane::app {

class DriveChooserDialog : public QDialog {
  Q_OBJECT
 public:
  // discs: the mount points of the discs, shown as they are.
  DriveChooserDialog(const QStringList& discs, QWidget* parent = nullptr);
  ~DriveChooserDialog() override;

  // The disc chosen; empty when the list is empty.
  QString chosen() const;

 private:
  std::unique_ptr<Ui::DriveChooserDialog> m_ui;
};

}  // namespace brivane::app
