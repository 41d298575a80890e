// SPDX-License-Identifier: GPL-2.0-or-later
// The picture along the update dialog's left edge, and the updater's icon.
#pragma once

#include <QIcon>
#include <QWidget>

namespace brivane::update {

class SidePicture : public QWidget {
 public:
  explicit SidePicture(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {104, 280}; }

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A disc with an arrow coming down onto it, drawn at the given size.
QIcon updateIcon();

}  // namespace brivane::update
