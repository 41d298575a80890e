// SPDX-License-Identifier: GPL-2.0-or-later
// A text that opens its target (a web address, a file or a folder) in the
// desktop's program for it when clicked, with a hand pointer over it.
//
//   auto* link = new HyperLink(QStringLiteral("Brivane Website"), homePageUrl, about);
//
// A target that cannot be opened is reported to the user through the
// program's warning box (platform::userMessages()).
#pragma once

#include <QLabel>
#include <functional>
#include <string>

namespace brivane::app {

class HyperLink : public QLabel {
  Q_OBJECT

 public:
  // How a target is opened: true when the desktop took it, else false with
  // the reason. platform::shellOpen unless set otherwise.
  using Opener = std::function<bool(const std::string& target, std::string* error)>;

  HyperLink(const QString& text, const QString& target, QWidget* parent = nullptr);

  void setTarget(const QString& target) { m_target = target; }
  const QString& target() const { return m_target; }
  void setOpener(Opener opener) { m_opener = std::move(opener); }

  // Opens the target as a click does. False after the failure was reported.
  bool openTarget();

 signals:
  void opened(const QString& target);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setUnderlined(bool underlined);

  QString m_target;
  Opener m_opener;
};

}  // namespace brivane::app
