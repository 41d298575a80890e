// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "base/StringTable.h"
#include "tests/support/RecordingMessageSink.h"

namespace brivane {

// Ids 227 and 197 are in the table. The expected text for 197 shows formatText placing its
// argument inside the stored text, before the closing mark.
TEST(StringTable, KnownIdsAndFormatting) {
  EXPECT_STREQ(lookupText(227), "An error ocurred when opening the file");
  EXPECT_STREQ(lookupText(12345), "");  // unknown ids give an empty text
  EXPECT_EQ(formatText(197, "/tmp/a.mpg"), "No appropriate plugin can open this file /tmp/a.mpg!");
}

// warnByStringId returns true only when it shows a box. Any id of 1000 or more shows nothing,
// including 1291, whose remainder 291 would name a table entry.
TEST(StringTable, WarningByStringId) {
  const struct {
    uint32_t id;
    const char* shown;  // null: no box
    const char* why;
  } cases[] = {
      {291, "No movie is opened currently. \n\nClick [Open File] or [Open Media] to do it.",
       "an id of the table"},
      {999, nullptr, "below 1000 but not in the table: no empty box"},
      {1000, nullptr, "1000 and above show nothing"},
      {1291, nullptr, "not taken modulo 1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case gets a fresh sink installed only for this iteration, so a warning from one case
    // cannot show up in the next.
    test::RecordingMessageSink sink;
    test::ScopedMessageSink installed(sink);
    // The return value must agree with whether a box was expected.
    EXPECT_EQ(warnByStringId(c.id), c.shown != nullptr);
    const auto warnings = sink.texts(test::RecordingMessageSink::Kind::Warning);
    // With a text, exactly one warning with that text must appear. Without one, the sink must hold
    // no message of any kind, not just no warning.
    if (c.shown)
      EXPECT_EQ(warnings, std::vector<std::string>{c.shown});
    else
      EXPECT_TRUE(sink.empty()) << sink.joined();
  }
}

}  // namespace brivane
