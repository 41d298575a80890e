// SPDX-License-Identifier: GPL-2.0-or-later
// Selection rules of the stream selector.
#include "plugins/common/StreamSelector.h"

namespace brivane::mism {

// The flags start all clear and then exactly one is set when the group has items, so a new group
// never starts with nothing chosen; a group added past kMaxGroups is dropped without notice.
void StreamSelector::addGroup(std::string heading, std::vector<std::string> items, uint8_t mode,
                              size_t preselected) {
  if (m_groups.size() >= kMaxGroups) return;
  SelectorGroup g;
  g.heading = std::move(heading);
  g.items = std::move(items);
  g.flags.assign(g.items.size(), 0);
  if (!g.flags.empty()) g.flags[preselected < g.flags.size() ? preselected : 0] = 1;
  g.mode = mode;
  m_groups.push_back(std::move(g));
  // Called only to set every group's firstLine and lastLine, which selection() and
  // onSelectionChange() depend on; the returned lines are thrown away.
  lines();
}

std::vector<std::string> StreamSelector::lines() {
  std::vector<std::string> out;
  for (auto& g : m_groups) {
    out.push_back(g.heading);
    out.push_back(kSelectorRule);
    g.firstLine = static_cast<int32_t>(out.size());
    for (const auto& item : g.items) out.push_back(item);
    g.lastLine = static_cast<int32_t>(out.size()) - 1;
    out.push_back("");
  }
  return out;
}

int32_t StreamSelector::lineCount() const {
  int32_t n = 0;
  // Counts a heading, a rule and an empty line per group plus its items, the same layout lines()
  // builds.
  for (const auto& g : m_groups) n += 3 + static_cast<int32_t>(g.items.size());
  return n;
}

std::vector<bool> StreamSelector::selection() const {
  std::vector<bool> shown(static_cast<size_t>(lineCount()), false);
  for (const auto& g : m_groups)
    for (size_t i = 0; i < g.flags.size(); ++i)
      if (g.flags[i]) shown[static_cast<size_t>(g.firstLine) + i] = true;
  return shown;
}

std::vector<bool> StreamSelector::takeSnapshot() {
  m_snapshot = selection();
  return m_snapshot;
}

std::vector<bool> StreamSelector::onSelectionChange(const std::vector<bool>& now) {
  int32_t changed = -1;
  if (now.size() != m_snapshot.size()) {
    changed = 0;
  } else {
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i] != m_snapshot[i]) {
        changed = static_cast<int32_t>(i);
        break;
      }
  }
  if (changed >= 0) {
    for (auto& g : m_groups) {
      if (changed < g.firstLine || changed > g.lastLine) continue;
      size_t b = static_cast<size_t>(changed - g.firstLine);
      // With the default mode, flags {1,0} and a click on item 1 give {0,1}. A click on the set
      // item 0 clears every flag, and then the required rule sets item 0 again, so the click
      // changes nothing.
      if (g.mode & SELECT_EXCLUSIVE) {
        int32_t was = g.flags[b];
        for (auto& f : g.flags) f = 0;
        g.flags[b] = was ? 0 : 1;
      }
      if (g.mode & SELECT_TOGGLE) g.flags[b] = g.flags[b] ? 0 : 1;
      if (g.mode & SELECT_REQUIRED) {
        bool any = false;
        for (auto f : g.flags) any = any || f;
        if (!any) g.flags[b] = 1;
      }
      break;
    }
  }
  // The result always comes from the flags, so a line changed outside any group's items is put
  // back.
  return takeSnapshot();
}

int32_t StreamSelector::chosen(size_t group) const {
  if (group >= m_groups.size()) return 0;
  const auto& flags = m_groups[group].flags;
  for (size_t i = 0; i < flags.size(); ++i)
    if (flags[i]) return static_cast<int32_t>(i);
  return 0;
}

}  // namespace brivane::mism
