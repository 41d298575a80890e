// SPDX-License-Identifier: GPL-2.0-or-later
// The update dialog: what is installed, Next to look for a newer version,
// Update to install it, Ok to close.
#include "update/UpdateDialog.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>

#include "ui_UpdateDialog.h"
#include "update/RunningProduct.h"
#include "update/SidePicture.h"

namespace brivane::update {

namespace {

const QString kTitle = QStringLiteral("Brivane Online Update");

// fromStdString reads the bytes as UTF-8.
QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The session is built last: its hooks capture this and touch widgets that setupUi must already
// have made.
UpdateDialog::UpdateDialog(const std::string& program, const std::string& installedVersion,
                           const UpdateUrl& url, const std::string& folder, HttpOptions http,
                           QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::UpdateDialog>()) {
  m_ui->setupUi(this);
  setWindowIcon(updateIcon());
  m_ui->list1011->addItem(q(program + " " + installedVersion));
  connect(m_ui->button1, &QPushButton::clicked, this, &UpdateDialog::onButton1);
  connect(m_ui->button2, &QPushButton::clicked, this, &UpdateDialog::reject);
  m_session =
      std::make_unique<UpdateSession>(program, installedVersion, url, folder, http, sessionHooks());
}

SessionHooks UpdateDialog::sessionHooks() {
  // The session reports from the worker thread: its texts reach the widgets
  // through queued calls only.
  SessionHooks hooks;
  hooks.status = [this](const std::string& text) {
    // Called from the worker thread, so invokeMethod queues the lambda to the dialog's thread. The
    // text is turned into a QString first and captured by value, so nothing refers to the worker's
    // string.
    QMetaObject::invokeMethod(this, [this, t = q(text)] { m_ui->status1012->setText(t); });
  };
  hooks.progress = [this](int percent) {
    QMetaObject::invokeMethod(this, [this, percent] { m_ui->progress1002->setValue(percent); });
  };
  hooks.error = [this](const std::string& text) {
    QMetaObject::invokeMethod(this,
                              [this, t = q(text)] { QMessageBox::critical(this, kTitle, t); });
  };
  return hooks;
}

// Cancel is asked before the join, so the wait lasts only as long as the session takes to stop,
// and the worker never outlives the dialog it posts to.
UpdateDialog::~UpdateDialog() {
  m_session->cancel();
  joinWorker();
}

void UpdateDialog::reject() {
  m_session->cancel();
  joinWorker();
  QDialog::reject();
}

// The button's label carries the step: any other label runs the check. The check sets "&Update",
// the install sets "&Ok", and "&Ok" closes the dialog.
void UpdateDialog::onButton1() {
  const QString text = m_ui->button1->text();
  if (text == QStringLiteral("&Ok"))
    accept();
  else if (text == QStringLiteral("&Update"))
    runUpdate();
  else
    checkForNewer();
}

void UpdateDialog::checkForNewer() {
  // The result is held in a shared pointer because the worker lambda writes it and the GUI lambda
  // reads it after this call has returned. Failed changes nothing, and the re-enabled button lets
  // the user try again.
  auto result = std::make_shared<UpdateSession::Check>(UpdateSession::Check::Failed);
  runInWorker([this, result] { *result = m_session->check(); },
              [this, result] {
                if (*result == UpdateSession::Check::Latest) {
                  // runInWorker enables the button just before calling done, so this disable is
                  // the one that stays.
                  m_ui->button1->setEnabled(false);
                  QMessageBox::information(this, kTitle, m_ui->status1012->text());
                } else if (*result == UpdateSession::Check::Newer) {
                  m_ui->button1->setText(QStringLiteral("&Update"));
                }
              });
}

void UpdateDialog::runUpdate() {
  // Running copies are looked for on the GUI thread, before the worker starts. Cancel in the
  // question only skips stopping them: the install still runs.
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
          // takeItem hands the item over without deleting it, so it is deleted here before the new
          // version's line replaces it.
          delete m_ui->list1011->takeItem(0);
          m_ui->list1011->addItem(q(m_session->program() + " " + m_session->latestVersion()));
        }
        m_ui->button1->setText(QStringLiteral("&Ok"));
      });
}

// Any earlier worker is joined first, because assigning to a joinable std::thread would terminate
// the program. done is posted back to the dialog's thread. There, joinWorker waits for the worker,
// which has nothing left to do but return.
void UpdateDialog::runInWorker(std::function<void()> job, std::function<void()> done) {
  joinWorker();
  m_ui->button1->setEnabled(false);
  m_worker = std::thread([this, job = std::move(job), done = std::move(done)] {
    job();
    QMetaObject::invokeMethod(this, [this, done] {
      joinWorker();
      m_ui->button1->setEnabled(true);
      done();
    });
  });
}

void UpdateDialog::joinWorker() {
  // A thread cannot join itself: join would throw std::system_error, so a call from the worker
  // thread skips it.
  if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) m_worker.join();
}

}  // namespace brivane::update
