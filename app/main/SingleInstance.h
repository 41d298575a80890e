// SPDX-License-Identifier: GPL-2.0-or-later
// One running program per user: the first start holds the platform lock and
// listens on a local socket beside it; a later start hands its movie path
// (or only a request to come to the front) to the first and ends.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "platform/InstanceLock.h"

class QLocalServer;

namespace brivane::app {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Role {
    First,   // this process runs the program; hand-overs arrive as signals
    Second,  // another process runs it and has been told; end now
    Failed,  // the lock cannot be used; error() says why
  };

  // name: letters, digits, '-' and '_'; the lock "brivane-<name>.lock" and
  // the socket "brivane-<name>.socket" live in the platform's lock folder.
  explicit SingleInstance(QString name = QStringLiteral("PreventSecondInstance"),
                          QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the lock, or hands moviePath (may be empty) to the holder. A
  // holder that does not answer within timeoutMs is left alone: the second
  // start still ends, as the first keeps running.
  Role start(const QString& moviePath, int timeoutMs = 2000);
  const QString& error() const { return m_error; }
  QString socketPath() const;

 signals:
  // A later start asked for the window; moviePath is empty when it was
  // given no movie.
  void activationRequested(const QString& moviePath);

 private:
  void readHandOver();

  QString m_name;
  QString m_error;
  platform::InstanceLock m_lock;
  std::unique_ptr<QLocalServer> m_server;
};

}  // namespace brivane::app
