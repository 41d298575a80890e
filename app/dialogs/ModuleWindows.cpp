// SPDX-License-Identifier: GPL-2.0-or-later
// The input modules' windows on Qt: the services table and its calls.
#include "app/dialogs/ModuleWindows.h"

#include <QApplication>
#include <QThread>
#include <type_traits>

#include "app/dialogs/ParserWindow.h"
#include "app/dialogs/StreamSelectorDialog.h"

namespace brivane::app {

namespace {

// The table's context is this object, so every static service turns it back into its
// ModuleWindows.
ModuleWindows& self(void* c) { return *static_cast<ModuleWindows*>(c); }

// A null text from a module becomes an empty QString.
QString fromModule(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// Windows need a QApplication; a bare QCoreApplication (a test, a tool) or
// none at all gets no windows, and the modules go on without them.
bool canShowWindows() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

}  // namespace

// The table lists the static services; each reaches this object through the context set here.
ModuleWindows::ModuleWindows(QWidget* owner) : QObject(owner), m_owner(owner) {
  m_table.size = sizeof m_table;
  m_table.context = this;
  m_table.createParserWindow = createParser;
  m_table.destroyWindow = destroy;
  m_table.setText = setText;
  m_table.setProgress = setProgress;
  m_table.runSelector = runSelector;
  m_table.listAddLine = addLine;
  m_table.listLineCount = lineCount;
  m_table.listIsSelected = isSelected;
  m_table.listSetSelected = setSelected;
}

ModuleWindows::~ModuleWindows() {
  // A parser window the module never destroyed (it cannot outlive a scan,
  // but a module may forget it).
  for (auto& [id, window] : m_windows) delete window.data();
}

template <class F>
auto ModuleWindows::onOwnThread(F f) -> decltype(f()) {
  using Result = decltype(f());
  // On the object's thread the call runs directly: a blocking queued call to one's own thread
  // would deadlock.
  if (QThread::currentThread() == thread()) return f();
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
  } else {
    // The lambda fills result on the UI thread; capturing it by reference holds because the caller
    // blocks until the lambda has run.
    Result result{};
    QMetaObject::invokeMethod(
        this, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

uintptr_t ModuleWindows::add(QWidget* window) {
  // Ids start at 1 and only grow, so 0 never names a window; createParser returns 0 when it shows
  // none.
  const uintptr_t id = m_nextId++;
  m_windows[id] = window;
  return id;
}

ParserWindow* ModuleWindows::parser(uintptr_t id) const {
  auto it = m_windows.find(id);
  // The QPointer turns null once the widget is deleted, and qobject_cast returns null for an id of
  // the other kind of window.
  return it == m_windows.end() ? nullptr : qobject_cast<ParserWindow*>(it->second.data());
}

StreamSelectorDialog* ModuleWindows::selector(uintptr_t id) const {
  auto it = m_windows.find(id);
  return it == m_windows.end() ? nullptr : qobject_cast<StreamSelectorDialog*>(it->second.data());
}

uintptr_t ModuleWindows::createParser(void* c, uintptr_t) {
  ModuleWindows& s = self(c);
  return s.onOwnThread([&s]() -> uintptr_t {
    if (!canShowWindows()) return 0;
    auto* window = new ParserWindow(s.m_owner);
    window->show();
    // Painted at once because the scan keeps the event loop busy.
    window->repaint();
    emit s.parserWindowShown(window);
    return s.add(window);
  });
}

void ModuleWindows::destroy(void* c, uintptr_t id) {
  ModuleWindows& s = self(c);
  s.onOwnThread([&s, id] {
    auto it = s.m_windows.find(id);
    if (it == s.m_windows.end()) return;
    QWidget* window = it->second.data();
    // The entry is erased before the window is deleted, so no lookup can find a deleted window.
    s.m_windows.erase(it);
    // Only the windows made by createParser are ours to delete; the selector
    // lives on runSelector's stack.
    if (qobject_cast<ParserWindow*>(window)) delete window;
  });
}

void ModuleWindows::setText(void* c, uintptr_t id, uint32_t controlId, const char* text) {
  ModuleWindows& s = self(c);
  const QString t = fromModule(text);
  s.onOwnThread([&s, id, controlId, &t] {
    // Both kinds are tried; only the kind registered under the id answers.
    if (ParserWindow* p = s.parser(id)) p->setControlText(controlId, t);
    if (StreamSelectorDialog* d = s.selector(id)) d->setControlText(controlId, t);
  });
}

void ModuleWindows::setProgress(void* c, uintptr_t id, uint32_t controlId, int32_t position) {
  ModuleWindows& s = self(c);
  s.onOwnThread([&s, id, controlId, position] {
    if (ParserWindow* p = s.parser(id)) p->setProgress(controlId, position);
  });
}

int32_t ModuleWindows::runSelector(void* c, uintptr_t, const MismSelectorProc* proc) {
  ModuleWindows& s = self(c);
  return s.onOwnThread([&s, proc]() -> int32_t {
    if (!proc || !canShowWindows()) return 0;
    // The selector lives on this stack and is registered so that module calls from onInit and
    // onListChange find it; its entry is erased after exec, before it is destroyed.
    StreamSelectorDialog dialog(s.m_owner);
    const uintptr_t id = s.add(&dialog);
    if (proc->onInit) proc->onInit(proc->context, id);
    if (proc->onListChange)
      dialog.setSelectionHandler([proc, id] { proc->onListChange(proc->context, id); });
    emit s.selectorShown(&dialog);
    const int answer = dialog.exec();
    s.m_windows.erase(id);
    // 1 for OK, 2 for a cancel, and 0 above when no window could be shown.
    return answer == QDialog::Accepted ? 1 : 2;
  });
}

int32_t ModuleWindows::addLine(void* c, uintptr_t id, uint32_t controlId, const char* text) {
  ModuleWindows& s = self(c);
  const QString t = fromModule(text);
  return s.onOwnThread([&s, id, controlId, &t]() -> int32_t {
    StreamSelectorDialog* d = s.selector(id);
    // -1 when the id names no selector or the control is not the list.
    return d && controlId == MISM_SELECTOR_LIST ? d->addLine(t) : -1;
  });
}

int32_t ModuleWindows::lineCount(void* c, uintptr_t id, uint32_t controlId) {
  ModuleWindows& s = self(c);
  return s.onOwnThread([&s, id, controlId]() -> int32_t {
    StreamSelectorDialog* d = s.selector(id);
    return d && controlId == MISM_SELECTOR_LIST ? d->lineCount() : 0;
  });
}

uint8_t ModuleWindows::isSelected(void* c, uintptr_t id, uint32_t controlId, int32_t line) {
  ModuleWindows& s = self(c);
  return s.onOwnThread([&s, id, controlId, line]() -> uint8_t {
    StreamSelectorDialog* d = s.selector(id);
    // 1 only for an existing, selected line of the list.
    return d && controlId == MISM_SELECTOR_LIST && d->isLineSelected(line) ? 1 : 0;
  });
}

void ModuleWindows::setSelected(void* c, uintptr_t id, uint32_t controlId, int32_t line,
                                uint8_t selected) {
  ModuleWindows& s = self(c);
  s.onOwnThread([&s, id, controlId, line, selected] {
    StreamSelectorDialog* d = s.selector(id);
    if (d && controlId == MISM_SELECTOR_LIST) d->setLineSelected(line, selected != 0);
  });
}

}  // namespace brivane::app
