// SPDX-License-Identifier: GPL-2.0-or-later
// The single-instance lock with its hand-over socket.
#include "app/main/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace brivane::app {

namespace {
// One line: "open " and the path in UTF-8, or "raise". A path holds no
// newline that we would send: such a name is refused before.
constexpr qint64 kMaxLineBytes = 64 * 1024;
}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), m_name(std::move(name)) {}

SingleInstance::~SingleInstance() {
  if (m_server) m_server->close();
}

QString SingleInstance::socketPath() const {
  return QString::fromStdString(platform::InstanceLock::lockDirectory()) + "/brivane-" + m_name +
         ".socket";
}

SingleInstance::Role SingleInstance::start(const QString& moviePath, int timeoutMs) {
  std::string why;
  switch (m_lock.acquire(m_name.toStdString(), &why)) {
    case platform::InstanceLock::Result::Failed:
      m_error = QString::fromStdString(why);
      return Role::Failed;
    case platform::InstanceLock::Result::HeldElsewhere: {
      if (moviePath.contains('\n')) return Role::Second;
      QLocalSocket socket;
      socket.connectToServer(socketPath());
      if (!socket.waitForConnected(timeoutMs)) return Role::Second;
      const QByteArray line =
          (moviePath.isEmpty() ? QByteArray("raise") : "open " + moviePath.toUtf8()) + '\n';
      socket.write(line);
      socket.waitForBytesWritten(timeoutMs);
      // Wait for the holder to have read it: a socket closed too early may
      // lose the line on its way.
      socket.waitForReadyRead(timeoutMs);
      socket.disconnectFromServer();
      return Role::Second;
    }
    case platform::InstanceLock::Result::Acquired:
      break;
  }
  // We hold the lock, so a socket left there belongs to a process that died.
  QLocalServer::removeServer(socketPath());
  // A child, so that the connections it hands out can be found as ours.
  m_server = std::make_unique<QLocalServer>(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(socketPath())) {
    // The program runs without hand-overs: a later start only ends.
    m_error = m_server->errorString();
    m_server.reset();
    return Role::First;
  }
  connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::readHandOver);
  return Role::First;
}

void SingleInstance::readHandOver() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QPointer<QLocalSocket> guard(socket);
    auto readLine = [this, guard] {
      if (!guard) return;
      if (!guard->canReadLine()) {
        if (guard->bytesAvailable() > kMaxLineBytes) guard->abort();
        return;
      }
      QByteArray line = guard->readLine(kMaxLineBytes);
      line.chop(1);  // the newline; spaces at the end belong to the name
      guard->write("ok\n");
      guard->flush();
      if (line != "raise" && !line.startsWith("open ")) return;
      const QString path = line == "raise" ? QString() : QString::fromUtf8(line.mid(5));
      // Not from inside the socket's signal: an open may show a modal box or
      // chooser, whose event loop sees the other start hang up and deletes
      // the socket under this handler.
      QMetaObject::invokeMethod(
          this, [this, path] { emit activationRequested(path); }, Qt::QueuedConnection);
    };
    connect(socket, &QLocalSocket::readyRead, this, readLine);
    // The line may have come with the connection, before readyRead was tied.
    if (socket->bytesAvailable() > 0) readLine();
  }
}

}  // namespace brivane::app
