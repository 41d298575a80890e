// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a hyperlink's target through the desktop.
#include "app/widgets/HyperLink.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/ShellOpen.h"
#include "platform/UserMessages.h"

namespace brivane::app {

HyperLink::HyperLink(const QString& text, const QString& target, QWidget* parent)
    : QLabel(text, parent), m_target(target) {
  // Opening goes through m_opener so that setOpener can replace it; by default it is
  // platform::shellOpen.
  m_opener = [](const std::string& t, std::string* error) { return platform::shellOpen(t, error); };
  setCursor(Qt::PointingHandCursor);
  // Tab focus lets the keyboard reach the link; keyPressEvent then opens it on Space or Enter.
  setFocusPolicy(Qt::TabFocus);
  setToolTip(target);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, pal.color(QPalette::Link));
  setPalette(pal);
}

bool HyperLink::openTarget() {
  std::string why;
  // An empty opener counts as a failure; a failure without a reason still gets one, so the warning
  // always ends in words.
  if (m_opener && m_opener(m_target.toStdString(), &why)) {
    emit opened(m_target);
    return true;
  }
  if (why.empty()) why = "the desktop gave no reason";
  platform::userMessages().warning("Cannot open " + m_target.toStdString() + ": " + why);
  return false;
}

void HyperLink::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left-button release that ends inside the label opens the target, so pressing and then
  // dragging off cancels; other releases go to QLabel.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    openTarget();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void HyperLink::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter) {
    openTarget();
    return;
  }
  QLabel::keyPressEvent(event);
}

void HyperLink::enterEvent(QEnterEvent* event) {
  // The underline shows only while the pointer is over the link; leaveEvent removes it.
  setUnderlined(true);
  QLabel::enterEvent(event);
}

void HyperLink::leaveEvent(QEvent* event) {
  setUnderlined(false);
  QLabel::leaveEvent(event);
}

void HyperLink::setUnderlined(bool underlined) {
  QFont f = font();
  f.setUnderline(underlined);
  setFont(f);
}

}  // namespace brivane::app
