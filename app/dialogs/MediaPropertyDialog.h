// SPDX-License-Identifier: GPL-2.0-or-later
// The media property dialog: the open movie's picture size, rates, aspect,
// structure and size, as the engine words them.
#pragma once

#include <QDialog>
#include <memory>

#include "engine/MediaInfo.h"

namespace Ui {
class MediaPropertyDialog;
}

namespace brivane::app {

class MediaPropertyDialog : public QDialog {
  Q_OBJECT
 public:
  explicit MediaPropertyDialog(const MediaProperties& properties, QWidget* parent = nullptr);
  ~MediaPropertyDialog() override;

 private:
  std::unique_ptr<Ui::MediaPropertyDialog> m_ui;
};

}  // namespace brivane::app
