// SPDX-License-Identifier: GPL-2.0-or-later
// The main toolbar's buttons and their stored order, apart from any widget.
//
// An order is a list of button indexes (0 = Open File ... 6 = Web Links) and
// kToolbarSeparator. It is stored as two decimal digits per entry:
// Open File, Open Media, Property, Options and a separator give "0001020399".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/Icons.h"

namespace brivane::app {

// Command ids of the toolbar buttons; a button's index is its id less
// kToolbarFirstCommand.
enum ToolbarCommand : int {
  kCmdOpenFile = 16129,
  kCmdOpenMedia = 16130,
  kCmdProperty = 16131,
  kCmdOptions = 16132,
  kCmdTools = 16133,
  kCmdHelp = 16134,
  kCmdWebLinks = 16135,
};
inline constexpr int kToolbarFirstCommand = kCmdOpenFile;
inline constexpr int kToolbarButtonCount = 7;
inline constexpr int kToolbarSeparator = 99;

// The order a reset restores, as the program has always written it. It names
// indexes 7 to 11, which have no button: a reset passes over them.
inline constexpr const char* kToolbarResetText = "0099010203040506070899091011";

struct ToolbarButtonInfo {
  int command;
  IconId icon;
  const char* text;  // '&' marks the Alt+letter accelerator
};

// The button with this index; index must be in [0, kToolbarButtonCount).
const ToolbarButtonInfo& toolbarButton(int index);

// Two digits per entry ("%02d").
std::string encodeToolbarOrder(const std::vector<int>& order);

// The entries of a stored text, or nothing when the text is damaged: an odd
// length, anything but digits, an index with no button, or a button twice.
// An empty text gives an empty order.
std::optional<std::vector<int>> parseToolbarOrder(std::string_view text);

// What a reset builds from kToolbarResetText: its separators and buttons in
// its order, passing over indexes that have no button and dropping a
// separator that would end the bar or follow another one.
std::vector<int> resetToolbarOrder();

// The order to build from the stored layout text: the text's order when it
// parses and names at least one button; the reset order when it is empty
// (never customised) or damaged.
std::vector<int> toolbarOrderFromStored(std::string_view text);

}  // namespace brivane::app
