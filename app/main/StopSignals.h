// SPDX-License-Identifier: GPL-2.0-or-later
// SIGTERM and SIGINT reach the event loop as a Qt signal, so the window
// closes as its close button does: settings stored, threads stopped.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace brivane::app {

class StopSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers; one object per process.
  explicit StopSignals(QObject* parent = nullptr);
  // Restores the default actions.
  ~StopSignals() override;

 signals:
  // On the event loop's thread, once per signal received.
  void stopRequested(int signalNumber);

 private:
  QSocketNotifier* m_notifier = nullptr;
};

}  // namespace brivane::app
