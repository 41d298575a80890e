// SPDX-License-Identifier: GPL-2.0-or-later
// The frame under the main window and its pages: gives its controls one look
// when it is first shown, and carries the tray button in its top right corner.
//
// The window manager draws the caption on this desktop, so the tray button
// cannot stand among the caption's buttons as it would on a frame that draws
// its own caption: it stands in the frame's top right corner instead, above
// the other children.
#pragma once

#include <QWidget>

namespace brivane::app {

class IconButton;

// The control look: 0 gives push buttons a flat face; above 0 gives them a
// raised face and sinks the frames of list views, text fields and sliders;
// below 0 changes nothing.
inline constexpr int kControlLookDefault = 1;
void applyControlLook(QWidget* root, int look);

class SkinnedFrame : public QWidget {
  Q_OBJECT

 public:
  explicit SkinnedFrame(QWidget* parent = nullptr, int controlLook = kControlLookDefault);

  int controlLook() const { return m_controlLook; }

  // The tray button is shown and enabled when the frame is made.
  void setTrayButtonShown(bool shown);
  bool trayButtonShown() const;
  IconButton* trayButton() const { return m_trayButton; }

 signals:
  // A click on the tray button: the owner sends the window to the tray.
  void trayButtonClicked();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  void placeTrayButton();

  IconButton* m_trayButton = nullptr;
  int m_controlLook;
  bool m_lookApplied = false;
};

}  // namespace brivane::app
