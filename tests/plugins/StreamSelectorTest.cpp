// SPDX-License-Identifier: GPL-2.0-or-later
// The stream selector's rules as a table of clicks on list lines, without a window.
#include <gtest/gtest.h>

#include "plugins/common/StreamSelector.h"

namespace brivane::mism {
namespace {

// Clicking a line of a multiple-selection list flips it; the selector then
// decides what the list shows.
std::vector<bool> click(StreamSelector& s, std::vector<bool> shown, int line) {
  shown[static_cast<size_t>(line)] = !shown[static_cast<size_t>(line)];
  return s.onSelectionChange(shown);
}

StreamSelector twoGroups(int video, int audio, uint8_t mode = SELECT_REQUIRED | SELECT_EXCLUSIVE) {
  StreamSelector s;
  std::vector<std::string> v, a;
  for (int i = 0; i < video; ++i) v.push_back("V" + std::to_string(i));
  for (int i = 0; i < audio; ++i) a.push_back("A" + std::to_string(i));
  s.addGroup("Video streams", v, mode);
  s.addGroup("Audio streams", a, mode);
  return s;
}

TEST(StreamSelector, LinesOfTheList) {
  StreamSelector s = twoGroups(2, 1);
  std::vector<std::string> expected = {"Video streams", kSelectorRule, "V0", "V1", "",
                                       "Audio streams", kSelectorRule, "A0", ""};
  EXPECT_EQ(s.lines(), expected);
  EXPECT_EQ(std::string(kSelectorRule).size(), 60u);
  // The first item of each group is preselected.
  std::vector<bool> shown = s.takeSnapshot();
  EXPECT_EQ(shown, (std::vector<bool>{0, 0, 1, 0, 0, 0, 0, 1, 0}));
}

TEST(StreamSelector, ClicksInRequiredExclusiveGroups) {
  // Two video and three audio items. Lines: 0 heading, 1 rule, 2-3 video,
  // 4 empty, 5 heading, 6 rule, 7-9 audio, 10 empty.
  struct Case {
    const char* what;
    std::vector<int> clicks;
    int video, audio;
  };
  const Case cases[] = {
      {"no click keeps the preselection", {}, 0, 0},
      {"another item moves the selection", {3}, 1, 0},
      {"the selected item stays selected", {2}, 0, 0},
      {"the last audio item", {9}, 0, 2},
      {"two clicks in a row, the last wins", {8, 7}, 0, 0},
      {"clicking a selected item twice", {7, 7}, 0, 0},
      {"headings are undone", {0, 5}, 0, 0},
      {"rules and empty lines are undone", {1, 4, 6, 10}, 0, 0},
      {"groups are independent", {3, 8}, 1, 1},
  };
  for (const auto& c : cases) {
    StreamSelector s = twoGroups(2, 3);
    s.lines();
    std::vector<bool> shown = s.takeSnapshot();
    for (int line : c.clicks) shown = click(s, shown, line);
    EXPECT_EQ(s.chosen(0), c.video) << c.what;
    EXPECT_EQ(s.chosen(1), c.audio) << c.what;
    EXPECT_EQ(shown, s.selection()) << c.what;  // the list shows exactly the flags
    int selectedLines = 0;
    for (bool b : shown) selectedLines += b;
    EXPECT_EQ(selectedLines, 2) << c.what;  // one item per group, always
  }
}

TEST(StreamSelector, EmptyAudioGroupIgnoresClicks) {
  // Lines: 0-1 video heading and rule, 2-3 items, 4 empty, 5 heading, 6 rule, 7 empty.
  StreamSelector s = twoGroups(2, 0);
  ASSERT_EQ(s.lines().size(), 8u);
  std::vector<bool> shown = s.takeSnapshot();
  for (int line : {5, 6, 7}) shown = click(s, shown, line);
  EXPECT_EQ(shown, (std::vector<bool>{0, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(s.chosen(1), 0);
}

TEST(StreamSelector, ToggleModes) {
  // A plain toggle group lets items go and come; with REQUIRED the last one stays.
  struct Case {
    uint8_t mode;
    std::vector<int> clicks;
    std::vector<int32_t> flags;
  };
  const Case cases[] = {
      {SELECT_TOGGLE, {2}, {0, 0}},  // the preselected item can be cleared
      {SELECT_TOGGLE, {3}, {1, 1}},  // several items at once
      {SELECT_TOGGLE | SELECT_REQUIRED, {2}, {1, 0}},
      {SELECT_TOGGLE | SELECT_REQUIRED, {3, 2}, {0, 1}},
  };
  for (const auto& c : cases) {
    StreamSelector s;
    s.addGroup("Things", {"one", "two"}, c.mode);
    std::vector<bool> shown = s.takeSnapshot();
    for (int line : c.clicks) shown = click(s, shown, line);
    EXPECT_EQ(s.groups()[0].flags, c.flags) << int(c.mode);
  }
}

TEST(StreamSelector, ListOfAnotherLengthCountsAsAClickOnLineZero) {
  StreamSelector s = twoGroups(2, 2);
  s.lines();
  std::vector<bool> before = s.takeSnapshot();
  std::vector<bool> odd(before.size() + 1, true);
  EXPECT_EQ(s.onSelectionChange(odd), before);
}

}  // namespace
}  // namespace brivane::mism
