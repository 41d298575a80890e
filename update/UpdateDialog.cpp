// SPDX-License-Identifier: GPL-2.0-or-later
// The update dialog: what is installed, Next to look for a newer version,
// Update to install it, Ok to close.
#include "update/UpdateDialog.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>

#include "update/RunningProduct.h"
#include "update/SidePicture.h"

namespace brivane::update {

namespace {

const QString kTitle = QStringLiteral("Brivane Online Update");

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

UpdateDialog::UpdateDialog(const std::string& program, const std::string& installedVersion,
                           const UpdateUrl& url, const std::string& folder, HttpOptions http,
                           QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("updateDialog"));
  setWindowTitle(kTitle);
  setWindowIcon(updateIcon());

  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(0, 0, 10, 10);
  columns->addWidget(new SidePicture(this));
  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 10, 0, 0);
  columns->addLayout(right, 1);

  auto* thanks = new QLabel(QStringLiteral("Thank you for using our products."), this);
  thanks->setWordWrap(true);
  right->addWidget(thanks);
  right->addWidget(new QLabel(QStringLiteral("These products are installed:"), this));
  m_installed = new QListWidget(this);
  m_installed->setObjectName(QStringLiteral("list1011"));
  m_installed->addItem(q(program + " " + installedVersion));
  right->addWidget(m_installed, 1);
  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("progress1002"));
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  right->addWidget(m_progress);
  m_status = new QLabel(QStringLiteral("Click next button to view the valid update."), this);
  m_status->setObjectName(QStringLiteral("status1012"));
  m_status->setWordWrap(true);
  m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  right->addWidget(m_status);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  right->addWidget(line);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_button1 = new QPushButton(QStringLiteral("&Next"), this);
  m_button1->setObjectName(QStringLiteral("button1"));
  m_button1->setDefault(true);
  m_button2 = new QPushButton(QStringLiteral("&Cancel"), this);
  m_button2->setObjectName(QStringLiteral("button2"));
  buttons->addWidget(m_button1);
  buttons->addWidget(m_button2);
  right->addLayout(buttons);
  // 313 x 186 dialog units in the 8-point system font.
  resize(470, 302);

  connect(m_button1, &QPushButton::clicked, this, &UpdateDialog::onButton1);
  connect(m_button2, &QPushButton::clicked, this, &UpdateDialog::reject);

  // The session reports from the worker thread: its texts reach the widgets
  // through queued calls only.
  SessionHooks hooks;
  hooks.status = [this](const std::string& text) {
    QMetaObject::invokeMethod(this, [this, t = q(text)] { m_status->setText(t); });
  };
  hooks.progress = [this](int percent) {
    QMetaObject::invokeMethod(this, [this, percent] { m_progress->setValue(percent); });
  };
  hooks.error = [this](const std::string& text) {
    QMetaObject::invokeMethod(this,
                              [this, t = q(text)] { QMessageBox::critical(this, kTitle, t); });
  };
  m_session = std::make_unique<UpdateSession>(program, installedVersion, url, folder, http, hooks);
}

UpdateDialog::~UpdateDialog() {
  m_session->cancel();
  joinWorker();
}

void UpdateDialog::reject() {
  m_session->cancel();
  joinWorker();
  QDialog::reject();
}

void UpdateDialog::onButton1() {
  const QString text = m_button1->text();
  if (text == QStringLiteral("&Ok"))
    accept();
  else if (text == QStringLiteral("&Update"))
    runUpdate();
  else
    checkForNewer();
}

void UpdateDialog::checkForNewer() {
  auto result = std::make_shared<UpdateSession::Check>(UpdateSession::Check::Failed);
  runInWorker([this, result] { *result = m_session->check(); },
              [this, result] {
                if (*result == UpdateSession::Check::Latest) {
                  m_button1->setEnabled(false);
                  QMessageBox::information(this, kTitle, m_status->text());
                } else if (*result == UpdateSession::Check::Newer) {
                  m_button1->setText(QStringLiteral("&Update"));
                }
              });
}

void UpdateDialog::runUpdate() {
  const auto running = findRunningProgram(m_session->programPath());
  bool stop = false;
  if (!running.empty()) {
    stop = QMessageBox::question(
               this, kTitle,
               QStringLiteral(
                   "\nPlease exit the product before updating.\nClick OK button to exit it.\n"),
               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto ok = std::make_shared<bool>(false);
  const std::string program = m_session->programPath();
  runInWorker(
      [this, ok, running, stop, program] {
        if (stop) stopRunningProgram(running, program);
        *ok = m_session->install();
      },
      [this, ok] {
        QApplication::restoreOverrideCursor();
        if (*ok) {
          delete m_installed->takeItem(0);
          m_installed->addItem(q(m_session->program() + " " + m_session->latestVersion()));
        }
        m_button1->setText(QStringLiteral("&Ok"));
      });
}

void UpdateDialog::runInWorker(std::function<void()> job, std::function<void()> done) {
  joinWorker();
  m_button1->setEnabled(false);
  m_worker = std::thread([this, job = std::move(job), done = std::move(done)] {
    job();
    QMetaObject::invokeMethod(this, [this, done] {
      joinWorker();
      m_button1->setEnabled(true);
      done();
    });
  });
}

void UpdateDialog::joinWorker() {
  if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) m_worker.join();
}

}  // namespace brivane::update
