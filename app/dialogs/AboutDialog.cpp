// SPDX-License-Identifier: GPL-2.0-or-later
// The About box.
#include "app/dialogs/AboutDialog.h"

#include <QFormLayout>
#include <QSettings>

#include "BrivaneVersion.h"
#include "app/widgets/HyperLink.h"
#include "app/widgets/Icons.h"
#include "ui_AboutDialog.h"

namespace brivane::app {

namespace {

// Width and height, in pixels, of the square pixmap the program icon is drawn at in the banner.
constexpr int kBannerIconPixels = 64;

// A link that cannot go anywhere still tells the user where its address
// would be set, rather than opening an empty target.
HyperLink* makeLink(const QString& text, const QString& target, const QString& settingKey,
                    QWidget* parent) {
  // With an address, the link shows its text and opens the target; the home page passes the same
  // string as both.
  if (!target.isEmpty()) return new HyperLink(text, target, parent);
  // An empty target gives a disabled "(not set)" link whose tooltip names the settings key, e.g.
  // "Set HomePage under [Addresses] …".
  auto* link = new HyperLink(QStringLiteral("(not set)"), QString(), parent);
  link->setEnabled(false);
  link->setToolTip(
      QStringLiteral("Set %1 under [Addresses] in the program's settings file.").arg(settingKey));
  return link;
}

}  // namespace

// QSettings read with its default constructor; a missing key gives an empty string, and trimming
// makes a value of only spaces count as unset too.
SupportAddresses storedSupportAddresses() {
  QSettings settings;
  return {settings.value("Addresses/HomePage").toString().trimmed(),
          settings.value("Addresses/SupportMail").toString().trimmed()};
}

AboutDialog::AboutDialog(const SupportAddresses& addresses, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::AboutDialog>()) {
  m_ui->setupUi(this);
  m_ui->bannerIcon->setPixmap(icon(IconId::Program).pixmap(kBannerIconPixels, kBannerIconPixels));
  m_ui->version->setText(QStringLiteral("Version: %1").arg(QString::fromUtf8(kProgramVersion)));

  QString mail = addresses.supportMail;
  // Seven is the length of "mailto:", stripped in any case so the link text shows the bare
  // address; the target below puts a lower-case "mailto:" back.
  if (mail.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) mail = mail.mid(7);
  m_homePage = makeLink(addresses.homePage, addresses.homePage, "HomePage", m_ui->supportGroup);
  // A mail that is empty, or was only "mailto:" before the strip, gets an empty target and so the
  // disabled link.
  m_support = makeLink(mail, mail.isEmpty() ? QString() : QStringLiteral("mailto:") + mail,
                       "SupportMail", m_ui->supportGroup);
  m_homePage->setObjectName("homePageLink");
  m_support->setObjectName("supportLink");
  // Row 0 takes the home page and row 1 the support link, matching the labels given them as
  // buddies below.
  m_ui->supportLayout->setWidget(0, QFormLayout::FieldRole, m_homePage);
  m_ui->supportLayout->setWidget(1, QFormLayout::FieldRole, m_support);
  // Buddies let each label's shortcut move focus to its link.
  m_ui->homePageLabel->setBuddy(m_homePage);
  m_ui->supportLabel->setBuddy(m_support);
}

AboutDialog::~AboutDialog() = default;

}  // namespace brivane::app
