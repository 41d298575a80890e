// SPDX-License-Identifier: GPL-2.0-or-later
// The stream selector's data and selection rules, apart from any window: the
// groups of choices, how a click on a list line changes them, and the lines
// and selection the list shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brivane::mism {

// Bits of a group's mode.
inline constexpr uint8_t SELECT_REQUIRED = 1;  // a group left with no item gets the clicked one
inline constexpr uint8_t SELECT_EXCLUSIVE =
    2;                                       // a click clears the others and flips the clicked item
inline constexpr uint8_t SELECT_TOGGLE = 4;  // a click flips the clicked item

// Sixty hyphens under each heading.
inline constexpr const char* kSelectorRule =
    "------------------------------------------------------------";

struct SelectorGroup {
  std::string heading;
  std::vector<std::string> items;
  std::vector<int32_t> flags;  // 0 or 1 per item
  uint8_t mode = SELECT_REQUIRED | SELECT_EXCLUSIVE;
  // List lines of the first and the last item; firstLine > lastLine when the
  // group has no items. Set by lines().
  int32_t firstLine = 0;
  int32_t lastLine = -1;
};

class StreamSelector {
 public:
  static constexpr size_t kMaxGroups = 8;

  std::string caption;
  std::string explanation;
  std::string okLabel;

  // Adds a group with the item `preselected` (the first when out of range)
  // preselected, when it has items. Ignored beyond kMaxGroups.
  void addGroup(std::string heading, std::vector<std::string> items,
                uint8_t mode = SELECT_REQUIRED | SELECT_EXCLUSIVE, size_t preselected = 0);
  const std::vector<SelectorGroup>& groups() const { return m_groups; }

  // The list's lines: for each group its heading, the rule, one line per item
  // and an empty line. Records each group's item lines.
  std::vector<std::string> lines();
  // Which lines show as selected: exactly the item lines of set flags.
  std::vector<bool> selection() const;
  // Shows the flags and remembers that selection as the snapshot.
  std::vector<bool> takeSnapshot();

  // The user changed the list's selection to `now`. Applies the group rules to
  // the first line that differs from the snapshot and returns the selection
  // to show, which becomes the new snapshot: clicks on headings, rules and
  // empty lines are undone that way.
  std::vector<bool> onSelectionChange(const std::vector<bool>& now);

  // First set item of a group, 0 when none is set or the group is empty.
  int32_t chosen(size_t group) const;

 private:
  int32_t lineCount() const;

  std::vector<SelectorGroup> m_groups;
  std::vector<bool> m_snapshot;
};

}  // namespace brivane::mism
