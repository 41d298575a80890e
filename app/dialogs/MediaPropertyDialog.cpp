// SPDX-License-Identifier: GPL-2.0-or-later
// The media property dialog.
#include "app/dialogs/MediaPropertyDialog.h"

#include "ui_MediaPropertyDialog.h"

namespace brivane::app {

MediaPropertyDialog::MediaPropertyDialog(const MediaProperties& p, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::MediaPropertyDialog>()) {
  m_ui->setupUi(this);
  // Each label shows the engine's text unchanged, converted from std::string as UTF-8; no
  // formatting or units are added here, so the engine's wording is what the user sees.
  m_ui->videoSize->setText(QString::fromStdString(p.videoSize));
  m_ui->frameRate->setText(QString::fromStdString(p.frameRate));
  m_ui->aspectRatio->setText(QString::fromStdString(p.aspect));
  m_ui->bitRate->setText(QString::fromStdString(p.bitRate));
  m_ui->videoStructure->setText(QString::fromStdString(p.structure));
  m_ui->totalFileSize->setText(QString::fromStdString(p.totalSize));
}

MediaPropertyDialog::~MediaPropertyDialog() = default;

}  // namespace brivane::app
