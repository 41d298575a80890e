// SPDX-License-Identifier: GPL-2.0-or-later
// The update dialog: what is installed, Next to look for a newer version,
// Update to install it, Ok to close.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <thread>

#include "update/UpdateSession.h"

namespace Ui {
class UpdateDialog;
}

namespace brivane::update {

class UpdateDialog : public QDialog {
  Q_OBJECT

 public:
  UpdateDialog(const std::string& program, const std::string& installedVersion,
               const UpdateUrl& url, const std::string& folder, HttpOptions http = {},
               QWidget* parent = nullptr);
  ~UpdateDialog() override;

 public slots:
  void reject() override;

 private:
  SessionHooks sessionHooks();
  void onButton1();
  void checkForNewer();
  void runUpdate();
  // Runs job on a worker thread, then done on this dialog's thread.
  void runInWorker(std::function<void()> job, std::function<void()> done);
  void joinWorker();

  std::unique_ptr<Ui::UpdateDialog> m_ui;
  std::unique_ptr<UpdateSession> m_session;
  std::thread m_worker;
};

}  // namespace brivane::update
