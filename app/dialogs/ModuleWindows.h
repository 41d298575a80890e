// SPDX-License-Identifier: GPL-2.0-or-later
// The windows the input modules show while they scan a movie (the parser
// progress window and the stream selector), as the window services the
// engine hands them.
//
//   ModuleWindows windows(mainWindow);              // on the UI thread
//   OpenStreamsOptions options;
//   options.windows = windows.table();
//   openMovieStreams(engine, path, options);        // may show both windows
//
// Every service runs on the thread that made the object (the UI thread). A
// call from another thread waits there until the UI thread has carried it
// out, so that thread's event loop must be running and must not itself wait
// for the caller.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>

#include "plugin-api/mism.h"

namespace brivane::app {

class ParserWindow;
class StreamSelectorDialog;

class ModuleWindows : public QObject {
  Q_OBJECT

 public:
  // owner: the parent of the windows (the main window), and of this object,
  // so that one made with new goes with it; may be null. The modules'
  // ownerWindow value is not used: on this desktop a window's owner is a
  // widget, never a number.
  explicit ModuleWindows(QWidget* owner = nullptr);
  ~ModuleWindows() override;
  ModuleWindows(const ModuleWindows&) = delete;
  ModuleWindows& operator=(const ModuleWindows&) = delete;

  const MismWindowServices* table() const { return &m_table; }

 signals:
  // The parser window was made and shown.
  void parserWindowShown(ParserWindow* window);
  // The selector is filled and about to run; it is modal until the user
  // presses OK or cancels it.
  void selectorShown(StreamSelectorDialog* dialog);

 private:
  static uintptr_t createParser(void* c, uintptr_t owner);
  static void destroy(void* c, uintptr_t window);
  static void setText(void* c, uintptr_t window, uint32_t controlId, const char* text);
  static void setProgress(void* c, uintptr_t window, uint32_t controlId, int32_t position);
  static int32_t runSelector(void* c, uintptr_t owner, const MismSelectorProc* proc);
  static int32_t addLine(void* c, uintptr_t dialog, uint32_t controlId, const char* text);
  static int32_t lineCount(void* c, uintptr_t dialog, uint32_t controlId);
  static uint8_t isSelected(void* c, uintptr_t dialog, uint32_t controlId, int32_t line);
  static void setSelected(void* c, uintptr_t dialog, uint32_t controlId, int32_t line,
                          uint8_t selected);

  // Runs f on the object's thread and returns its result.
  template <class F>
  auto onOwnThread(F f) -> decltype(f());

  uintptr_t add(QWidget* window);
  ParserWindow* parser(uintptr_t id) const;
  StreamSelectorDialog* selector(uintptr_t id) const;

  QPointer<QWidget> m_owner;
  MismWindowServices m_table{};
  std::map<uintptr_t, QPointer<QWidget>> m_windows;
  uintptr_t m_nextId = 1;
};

}  // namespace brivane::app
