// SPDX-License-Identifier: GPL-2.0-or-later
// The About box: the banner, the version and the maker's addresses as links.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class AboutDialog;
}

namespace brivane::app {

class HyperLink;

struct SupportAddresses {
  QString homePage;     // a web address
  QString supportMail;  // an e-mail address, with or without "mailto:"
};

// The addresses the user's settings hold: HomePage and SupportMail under
// [Addresses] of the program's settings; empty where none is set.
SupportAddresses storedSupportAddresses();

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(const SupportAddresses& addresses, QWidget* parent = nullptr);
  ~AboutDialog() override;

  // The links; a link whose address is not set is disabled and says so.
  HyperLink* homePageLink() const { return m_homePage; }
  HyperLink* supportLink() const { return m_support; }

 private:
  std::unique_ptr<Ui::AboutDialog> m_ui;
  HyperLink* m_homePage = nullptr;
  HyperLink* m_support = nullptr;
};

}  // namespace brivane::app
