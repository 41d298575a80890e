// SPDX-License-Identifier: GPL-2.0-or-later
// The host values of a module and its two windows.
#include "plugins/common/ModuleHost.h"

#include <vector>

namespace brivane::mism {

void ModuleHost::set(const MismHostInfo* info) {
  // A null info leaves the current values, which are the defaults until a first valid call.
  if (!info) return;
  lookupText = info->lookupText;
  searchSizeKB = info->searchSizeKB;
  ownerWindow = info->ownerWindow;
  windows = info->resourceInstance;
}

const char* ModuleHost::text(uint32_t id) const {
  // A missing lookup function and a null answer both give "", so callers can pass the result
  // straight to formatting.
  const char* t = lookupText ? lookupText(id) : nullptr;
  return t ? t : "";
}

namespace {

// A services table the module may call: every slot present.
bool usable(const MismWindowServices* w) {
  // The size check rejects a table too short to hold every slot, and all nine function pointers
  // must be non-null before any of them is called.
  return w && w->size >= sizeof(MismWindowServices) && w->createParserWindow && w->destroyWindow &&
         w->setText && w->setProgress && w->runSelector && w->listAddLine && w->listLineCount &&
         w->listIsSelected && w->listSetSelected;
}

}  // namespace

ParserWindow::ParserWindow(const ModuleHost& host) {
  // Without usable services m_window stays 0, and each other method checks it and does nothing.
  if (!usable(host.windows)) return;
  m_windows = host.windows;
  m_window = m_windows->createParserWindow(m_windows->context, host.ownerWindow);
}

ParserWindow::~ParserWindow() {
  // Only a window that creation actually returned is destroyed; a 0 from createParserWindow is
  // treated as no window.
  if (m_window) m_windows->destroyWindow(m_windows->context, m_window);
}

void ParserWindow::setLabel(uint32_t controlId, const std::string& text) {
  if (m_window) m_windows->setText(m_windows->context, m_window, controlId, text.c_str());
}

void ParserWindow::setProgress(int32_t percent) {
  // m_percent starts at -1, so a first call with 0 still reaches the host, and repeated values
  // from a per-packet caller skip the host call.
  if (!m_window || percent == m_percent) return;
  m_percent = percent;
  m_windows->setProgress(m_windows->context, m_window, MISM_PARSER_PROGRESS, percent);
}

namespace {

struct DialogRun {
  const MismWindowServices* windows;
  StreamSelector* selector;
};

void showSelection(const DialogRun& run, uintptr_t dialog, const std::vector<bool>& shown) {
  const MismWindowServices* w = run.windows;
  int32_t n = w->listLineCount(w->context, dialog, MISM_SELECTOR_LIST);
  // Every line is cleared first, then only the flagged ones are set; flags beyond the host's line
  // count are ignored.
  for (int32_t i = 0; i < n; ++i) w->listSetSelected(w->context, dialog, MISM_SELECTOR_LIST, i, 0);
  for (size_t i = 0; i < shown.size() && static_cast<int32_t>(i) < n; ++i)
    if (shown[i])
      w->listSetSelected(w->context, dialog, MISM_SELECTOR_LIST, static_cast<int32_t>(i), 1);
}

void onInit(void* context, uintptr_t dialog) {
  // The context is the DialogRun on runSelectorDialog's stack, valid only while the modal
  // runSelector call lasts.
  auto& run = *static_cast<DialogRun*>(context);
  const MismWindowServices* w = run.windows;
  StreamSelector& s = *run.selector;
  w->setText(w->context, dialog, MISM_CAPTION, s.caption.c_str());
  w->setText(w->context, dialog, MISM_SELECTOR_TEXT, s.explanation.c_str());
  w->setText(w->context, dialog, MISM_SELECTOR_OK, s.okLabel.c_str());
  for (const auto& line : s.lines())
    w->listAddLine(w->context, dialog, MISM_SELECTOR_LIST, line.c_str());
  showSelection(run, dialog, s.takeSnapshot());
}

void onListChange(void* context, uintptr_t dialog) {
  auto& run = *static_cast<DialogRun*>(context);
  const MismWindowServices* w = run.windows;
  int32_t n = w->listLineCount(w->context, dialog, MISM_SELECTOR_LIST);
  std::vector<bool> now(static_cast<size_t>(n > 0 ? n : 0));
  for (int32_t i = 0; i < n; ++i)
    now[static_cast<size_t>(i)] = w->listIsSelected(w->context, dialog, MISM_SELECTOR_LIST, i) != 0;
  // The selector may change the user's selection, so its answer is written back to the list.
  showSelection(run, dialog, run.selector->onSelectionChange(now));
}

}  // namespace

void runSelectorDialog(const ModuleHost& host, StreamSelector& selector) {
  if (!usable(host.windows)) return;
  DialogRun run{host.windows, &selector};
  MismSelectorProc proc{&run, &onInit, &onListChange};
  host.windows->runSelector(host.windows->context, host.ownerWindow, &proc);
}

}  // namespace brivane::mism
