// SPDX-License-Identifier: GPL-2.0-or-later
// The stream selector's window.
#include "app/dialogs/StreamSelectorDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "plugin-api/mism.h"

namespace brivane::app {

StreamSelectorDialog::StreamSelectorDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("streamSelector"));
  setModal(true);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("streamList"));
  // A click toggles the line under it, as the module's rules expect.
  m_list->setSelectionMode(QAbstractItemView::MultiSelection);
  m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_explanation = new QLabel(this);
  m_explanation->setObjectName(QStringLiteral("explanation"));
  m_explanation->setWordWrap(true);
  m_explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_ok = new QPushButton(QStringLiteral("OK"), this);
  m_ok->setObjectName(QStringLiteral("okButton"));
  m_ok->setDefault(true);

  auto* top = new QHBoxLayout;
  top->addWidget(m_list, 3);
  top->addWidget(m_explanation, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(m_ok);
  bottom->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(bottom);
  resize(480, 300);

  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_list, &QListWidget::itemSelectionChanged, this,
          &StreamSelectorDialog::userChangedSelection);
}

void StreamSelectorDialog::setControlText(uint32_t controlId, const QString& text) {
  if (controlId == MISM_CAPTION)
    setWindowTitle(text);
  else if (controlId == MISM_SELECTOR_TEXT)
    m_explanation->setText(text);
  else if (controlId == MISM_SELECTOR_OK)
    m_ok->setText(text);
}

int StreamSelectorDialog::addLine(const QString& text) {
  m_list->addItem(text);
  return m_list->count() - 1;
}

int StreamSelectorDialog::lineCount() const { return m_list->count(); }

bool StreamSelectorDialog::isLineSelected(int line) const {
  const QListWidgetItem* item = m_list->item(line);
  return item && item->isSelected();
}

void StreamSelectorDialog::setLineSelected(int line, bool selected) {
  QListWidgetItem* item = m_list->item(line);
  if (!item) return;
  const bool wasQuiet = m_quiet;
  m_quiet = true;
  item->setSelected(selected);
  m_quiet = wasQuiet;
}

QString StreamSelectorDialog::explanation() const { return m_explanation->text(); }

void StreamSelectorDialog::userChangedSelection() {
  if (m_quiet || !m_onChange) return;
  // The module answers by setting the selection again, which must not come
  // back here as another user change.
  m_quiet = true;
  m_onChange();
  m_quiet = false;
}

}  // namespace brivane::app
