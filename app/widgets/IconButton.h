// SPDX-License-Identifier: GPL-2.0-or-later
// A push button that shows a 24 x 24 icon (and its text, when it has one)
// on a face it draws itself: flat while the pointer is away, raised under the
// pointer, sunk while pressed or checked. The player's buttons.
#pragma once

#include <QPushButton>

namespace brivane::app {

class IconButton : public QPushButton {
  Q_OBJECT

 public:
  static constexpr int kIconPixels = 24;

  explicit IconButton(const QIcon& icon, const QString& text = {}, QWidget* parent = nullptr);
  // As a form builds it: the owner gives it its icon afterwards.
  explicit IconButton(QWidget* parent = nullptr);

  // True while the pointer is over the button.
  bool isHot() const { return m_hot; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool m_hot = false;
};

}  // namespace brivane::app
