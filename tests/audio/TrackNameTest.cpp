// SPDX-License-Identifier: GPL-2.0-or-later
// Sound tracks' names from their facts, and the facts from a packet's bytes.
#include <gtest/gtest.h>

#include <vector>

#include "audio/TrackName.h"

namespace brivane {
namespace {

using Codec = TrackFacts::Codec;

TEST(TrackName, NamesFromFacts) {
  struct Case {
    TrackFacts facts;
    bool withId;
    const char* name;
  } cases[] = {
      {{Codec::Ac3, 0xBD, 0x80, 0, 5, true, 448, ""}, true, "AC-3 5.1, 448 kbit/s (track 0x80)"},
      {{Codec::Mpeg, 0xC0, 0, 2, 2, false, 224, ""},
       false,
       "MPEG audio layer II stereo, 224 kbit/s"},
      {{Codec::Ac3, 0xBD, 0x81, 0, 2, false, 192, "en"},
       true,
       "AC-3 stereo, 192 kbit/s, English (track 0x81)"},
      {{Codec::Mpeg, 0xC1, 0, 3, 1, false, 64, ""},
       true,
       "MPEG audio layer III mono, 64 kbit/s (track 0xC1)"},
      // A DVD's IFO names the language and channels, not the bit rate.
      {{Codec::Dts, 0xBD, 0x88, 0, 5, true, 0, "de"}, false, "DTS 5.1, German"},
      {{Codec::Lpcm, 0xBD, 0xA0, 0, 2, false, 0, ""}, false, "LPCM stereo"},
      {{Codec::Ac3, 0xBD, 0x82, 0, 3, false, 0, ""}, false, "AC-3 3.0"},
      // Nothing read: the codec and the number are all there is.
      {{Codec::Mpeg, 0xC2, 0, 0, 0, false, 0, ""}, true, "MPEG audio (track 0xC2)"},
      {{Codec::Ac3, 0xBD, 0x80, 0, 0, false, 0, "xq"}, false, "AC-3, XQ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trackName(c.facts, c.withId), c.name);
  }
}

TEST(TrackName, CodecsOfIds) {
  EXPECT_EQ(codecOfIds(0xC0, 0), Codec::Mpeg);
  EXPECT_EQ(codecOfIds(0xDF, 0), Codec::Mpeg);
  EXPECT_EQ(codecOfIds(0xBD, 0x87), Codec::Ac3);
  EXPECT_EQ(codecOfIds(0xBD, 0x89), Codec::Dts);
  EXPECT_EQ(codecOfIds(0xBD, 0xA1), Codec::Lpcm);
  EXPECT_EQ(codecOfIds(0xBD, 0x20), Codec::Unknown) << "a subpicture";
  EXPECT_EQ(codecOfIds(0xE0, 0), Codec::Unknown) << "video";
}

// A payload as a packet hands it over: the header where it stands, after
// the rest of a frame that began in an earlier packet. The facts read show in
// the name; "" when no header is found.
TEST(TrackName, HeaderInPayload) {
  struct Case {
    Codec codec;
    std::vector<uint8_t> payload;
    const char* name;
    const char* why;
  } cases[] = {
      {Codec::Mpeg,
       {0xFF, 0xFD, 0xA4, 0x00},
       "MPEG audio layer II stereo, 192 kbit/s",
       "layer II stereo at the start"},
      {Codec::Mpeg,
       {0x12, 0xFF, 0xFD, 0xB4, 0xC0},
       "MPEG audio layer II mono, 224 kbit/s",
       "mono, one byte in"},
      {Codec::Mpeg,
       {0xFF, 0xFB, 0x90, 0x40},
       "MPEG audio layer III stereo, 128 kbit/s",
       "layer III joint stereo"},
      {Codec::Mpeg,
       {0xFF, 0xFD, 0xF4, 0x00, 0xFF, 0xFD, 0x44, 0x00},
       "MPEG audio layer II stereo, 64 kbit/s",
       "a forbidden bit-rate index is passed over"},
      {Codec::Mpeg, {0xFF, 0xFD, 0xA4}, "", "a header cut short"},
      {Codec::Ac3,
       {0x00, 0x0B, 0x77, 0x00, 0x00, 0x1E, 0x08, 0xF1},
       "AC-3 5.1, 448 kbit/s",
       "3/2 with LFE, 48 kHz, frmsizecod 30"},
      {Codec::Ac3, {0x0B, 0x77, 0x00, 0x00, 0x14, 0x08, 0x40}, "AC-3 stereo, 192 kbit/s", "2/0"},
      {Codec::Ac3, {0x0B, 0x77, 0x00, 0x00, 0xD4, 0x08, 0x40}, "", "fscod 3"},
      {Codec::Lpcm, {0x0B, 0x77, 0x00, 0x00, 0x14, 0x08, 0x40}, "", "LPCM has no frame header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TrackFacts f;
    f.codec = c.codec;
    const bool found = readTrackHeader(c.payload.data(), c.payload.size(), &f);
    EXPECT_EQ(found ? trackName(f, false) : std::string(), c.name);
  }
}

}  // namespace
}  // namespace brivane
