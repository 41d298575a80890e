// SPDX-License-Identifier: GPL-2.0-or-later
// The drive chooser.
#include "app/dialogs/DriveChooserDialog.h"

#include "ui_DriveChooserDialog.h"

namespace brivane::app {

DriveChooserDialog::DriveChooserDialog(const QStringList& discs, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::DriveChooserDialog>()) {
  m_ui->setupUi(this);
  m_ui->driveList->addItems(discs);
  // The last disc is preselected; an empty list gives index -1, which leaves nothing chosen.
  m_ui->driveList->setCurrentIndex(static_cast<int>(discs.size()) - 1);
}

DriveChooserDialog::~DriveChooserDialog() = default;

// The combo's current text, i.e. the mount point exactly as it was passed in.
QString DriveChooserDialog::chosen() const { return m_ui->driveList->currentText(); }

}  // namespace brivane::app
