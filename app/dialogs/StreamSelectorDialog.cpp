// SPDX-License-Identifier: GPL-2.0-or-later
// The stream selector's window.
#include "app/dialogs/StreamSelectorDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "plugin-api/mism.h"
#include "ui_StreamSelectorDialog.h"

namespace brivane::app {

StreamSelectorDialog::StreamSelectorDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::StreamSelectorDialog>()) {
  // The list's multiple selection lets a click toggle the line under it, as
  // the module's rules expect.
  m_ui->setupUi(this);
  connect(m_ui->streamList, &QListWidget::itemSelectionChanged, this,
          &StreamSelectorDialog::userChangedSelection);
}

StreamSelectorDialog::~StreamSelectorDialog() = default;

QListWidget* StreamSelectorDialog::list() const { return m_ui->streamList; }
QPushButton* StreamSelectorDialog::okButton() const { return m_ui->okButton; }

void StreamSelectorDialog::setControlText(uint32_t controlId, const QString& text) {
  if (controlId == MISM_CAPTION)
    setWindowTitle(text);
  else if (controlId == MISM_SELECTOR_TEXT)
    m_ui->explanation->setText(text);
  else if (controlId == MISM_SELECTOR_OK)
    m_ui->okButton->setText(text);
}

int StreamSelectorDialog::addLine(const QString& text) {
  m_ui->streamList->addItem(text);
  return m_ui->streamList->count() - 1;
}

int StreamSelectorDialog::lineCount() const { return m_ui->streamList->count(); }

bool StreamSelectorDialog::isLineSelected(int line) const {
  const QListWidgetItem* item = m_ui->streamList->item(line);
  return item && item->isSelected();
}

void StreamSelectorDialog::setLineSelected(int line, bool selected) {
  QListWidgetItem* item = m_ui->streamList->item(line);
  if (!item) return;
  const bool wasQuiet = m_quiet;
  m_quiet = true;
  item->setSelected(selected);
  m_quiet = wasQuiet;
}

QString StreamSelectorDialog::explanation() const { return m_ui->explanation->text(); }

void StreamSelectorDialog::userChangedSelection() {
  if (m_quiet || !m_onChange) return;
  // The module answers by setting the selection again, which must not come
  // back here as another user change.
  m_quiet = true;
  m_onChange();
  m_quiet = false;
}

}  // namespace brivane::app
