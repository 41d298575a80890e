// SPDX-License-Identifier: GPL-2.0-or-later
// Encoding, parsing and resetting the toolbar's button order.
#include "app/widgets/ToolbarOrder.h"

#include <array>
#include <cstdio>

namespace brivane::app {

namespace {

// Row i is the button with index i, listed in command-id order, so its command is
// kToolbarFirstCommand + i.
constexpr std::array<ToolbarButtonInfo, kToolbarButtonCount> kButtons = {{
    {kCmdOpenFile, IconId::Open, "Open &File"},
    {kCmdOpenMedia, IconId::OpenMedia, "Open &Media"},
    {kCmdProperty, IconId::Property, "Proper&ty"},
    {kCmdOptions, IconId::Options, "&Options"},
    {kCmdTools, IconId::Tools, "&Tools"},
    {kCmdHelp, IconId::Help, "&Help"},
    {kCmdWebLinks, IconId::WebLinks, "Web &Links"},
}};

bool isButtonIndex(int index) { return index >= 0 && index < kToolbarButtonCount; }

// Two digits as a number, or -1 when either is not a digit.
int twoDigits(char high, char low) {
  if (high < '0' || high > '9' || low < '0' || low > '9') return -1;
  return (high - '0') * 10 + (low - '0');
}

}  // namespace

const ToolbarButtonInfo& toolbarButton(int index) {
  // An index outside the range gets button 0.
  return kButtons[static_cast<size_t>(isButtonIndex(index) ? index : 0)];
}

std::string encodeToolbarOrder(const std::vector<int>& order) {
  std::string text;
  for (int entry : order) {
    char digits[8];
    // "%02d" pads to two digits: index 3 becomes "03" and a separator "99", so {0, 3, 99} encodes
    // as "000399".
    std::snprintf(digits, sizeof digits, "%02d", entry);
    text += digits;
  }
  return text;
}

std::optional<std::vector<int>> parseToolbarOrder(std::string_view text) {
  // Odd lengths are turned away first, so text[i + 1] below is always in range.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<int> order;
  std::array<bool, kToolbarButtonCount> seen{};
  for (size_t i = 0; i < text.size(); i += 2) {
    int entry = twoDigits(text[i], text[i + 1]);
    if (entry == kToolbarSeparator) {
      order.push_back(entry);
      continue;
    }
    // A pair with a non-digit gives -1 and fails the index test. seen catches a button named
    // twice, while separators may repeat. Example: "0099" parses to {0, 99}; "0000" gives nothing.
    if (!isButtonIndex(entry) || seen[static_cast<size_t>(entry)]) return std::nullopt;
    seen[static_cast<size_t>(entry)] = true;
    order.push_back(entry);
  }
  return order;
}

std::vector<int> resetToolbarOrder() {
  std::vector<int> order;
  std::string_view text = kToolbarResetText;
  // Traced on kToolbarResetText: 00, 99 and 01 to 06 are kept, 07 and 08 are passed over, and the
  // 99 after 06 is kept. 09 to 11 are passed over, and the trailing separator is popped, giving
  // {0, 99, 1, 2, 3, 4, 5, 6}.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    int entry = twoDigits(text[i], text[i + 1]);
    if (entry == kToolbarSeparator) {
      if (!order.empty() && order.back() != kToolbarSeparator) order.push_back(entry);
    } else if (isButtonIndex(entry)) {
      order.push_back(entry);
    }
  }
  while (!order.empty() && order.back() == kToolbarSeparator) order.pop_back();
  return order;
}

std::vector<int> toolbarOrderFromStored(std::string_view text) {
  auto parsed = parseToolbarOrder(text);
  if (parsed) {
    // A text of separators only, such as "99", parses but names no button, so it gets the reset
    // order, as an empty text does.
    for (int entry : *parsed)
      if (entry != kToolbarSeparator) return *parsed;
  }
  return resetToolbarOrder();
}

}  // namespace brivane::app
