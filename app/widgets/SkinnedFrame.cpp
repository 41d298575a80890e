// SPDX-License-Identifier: GPL-2.0-or-later
// Control look and the tray button of the skinned frame.
#include "app/widgets/SkinnedFrame.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QChildEvent>
#include <QLineEdit>
#include <QPushButton>

#include "app/widgets/IconButton.h"
#include "app/widgets/Icons.h"

namespace brivane::app {

namespace {
constexpr int kTrayButtonPixels = 22;
constexpr int kTrayButtonMarginPixels = 2;
}  // namespace

void applyControlLook(QWidget* root, int look) {
  if (!root || look < 0) return;
  for (QPushButton* b : root->findChildren<QPushButton*>()) {
    // Our own icon buttons draw their faces themselves.
    if (qobject_cast<IconButton*>(b)) continue;
    b->setFlat(look == 0);
  }
  if (look == 0) return;
  for (QAbstractItemView* v : root->findChildren<QAbstractItemView*>())
    v->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  for (QLineEdit* e : root->findChildren<QLineEdit*>()) e->setFrame(true);
}

SkinnedFrame::SkinnedFrame(QWidget* parent, int controlLook)
    : QWidget(parent), m_controlLook(controlLook) {
  m_trayButton = new IconButton(icon(IconId::Tray), {}, this);
  m_trayButton->setObjectName(QStringLiteral("trayButton"));
  m_trayButton->setToolTip(QStringLiteral("Minimize to the system tray"));
  m_trayButton->setFocusPolicy(Qt::NoFocus);
  m_trayButton->setIconSize(QSize(16, 16));
  m_trayButton->setFixedSize(kTrayButtonPixels, kTrayButtonPixels);
  connect(m_trayButton, &QPushButton::clicked, this, &SkinnedFrame::trayButtonClicked);
  placeTrayButton();
}

void SkinnedFrame::setTrayButtonShown(bool shown) {
  m_trayButton->setVisible(shown);
  m_trayButton->setEnabled(shown);
  if (shown) m_trayButton->raise();
}

bool SkinnedFrame::trayButtonShown() const { return !m_trayButton->isHidden(); }

void SkinnedFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Once, when the children the owner added all exist, as a dialog applies
  // it on initialisation.
  if (!m_lookApplied) {
    m_lookApplied = true;
    applyControlLook(this, m_controlLook);
  }
  placeTrayButton();
}

void SkinnedFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeTrayButton();
}

void SkinnedFrame::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  // A child added later must not cover the button.
  if (event->added() && m_trayButton && event->child() != m_trayButton) m_trayButton->raise();
}

void SkinnedFrame::placeTrayButton() {
  m_trayButton->move(width() - kTrayButtonPixels - kTrayButtonMarginPixels,
                     kTrayButtonMarginPixels);
  m_trayButton->raise();
}

}  // namespace brivane::app
