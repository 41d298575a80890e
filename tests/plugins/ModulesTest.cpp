// SPDX-License-Identifier: GPL-2.0-or-later
// The two input modules as the host sees them: records, file recognition,
// stream lists, their windows, and two handles read on two threads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "base/StringTable.h"
#include "platform/Files.h"
#include "tests/plugins/MediaBytes.h"
#include "tests/plugins/ModuleHarness.h"
#include "tests/support/TestPaths.h"

namespace brivane::test {
namespace {

// Writes the bytes under the given name in a directory from freshTempDir and returns the path, so
// each module sees a real file whose name and extension it may also look at.
std::string fileWith(const std::string& name, const Bytes& bytes) {
  std::string path = freshTempDir("modules") + "/" + name;
  writeFile(path, bytes);
  return path;
}

// Loads each module afresh and checks the record it fills in, including that every function slot
// is set, before anything else in this file relies on it.
TEST(Modules, Records) {
  struct Case {
    const char* module;
    const char* name;
    const char* filter;
    uint32_t fourcc;
  };
  const Case cases[] = {
      {"null", "MPEG Program Stream NULL MISM",
       "*.m2v;*.mpg;*.vob;*.m1v;*.m2v;*.mpe;*.mpeg;*.mv2;*.mpv;", 0x4E554C4C},
      {"vcd", "VCD MISM", "*.dat;*.mpeg;*.cue;", 0x56434420},
  };
  for (const auto& c : cases) {
    LoadedModule m(c.module);
    ASSERT_TRUE(m.ok()) << c.module;
    EXPECT_EQ(m->size, sizeof(MismRecord));
    EXPECT_EQ(m->version, 272u);
    EXPECT_EQ(m->kind, 1u);
    EXPECT_EQ(m->subpictureColours, nullptr);
    EXPECT_STREQ(m->name, c.name);
    EXPECT_STREQ(m->filter, c.filter);
    // Written up to the NUL only: the host's bytes behind it stay.
    EXPECT_EQ(static_cast<unsigned char>(m->name[std::strlen(c.name) + 1]), 0xCC);
    // ASSERT rather than EXPECT: the next two lines dereference identity and must not run when it
    // is null.
    ASSERT_NE(m->identity, nullptr);
    EXPECT_EQ(m->identity->size, 8u);
    EXPECT_EQ(m->identity->fourcc, c.fourcc);
    // Casting each function pointer to void* puts slots of different types into one initializer
    // list, so a single loop checks all thirteen.
    for (auto slot :
         {(void*)m->canOpen, (void*)m->open, (void*)m->read, (void*)m->seek, (void*)m->tell,
          (void*)m->getStreams, (void*)m->close, (void*)m->lastError, (void*)m->openedName,
          (void*)m->status, (void*)m->getLength, (void*)m->setHost, (void*)m->shutdown})
      EXPECT_NE(slot, nullptr) << c.module;
    // Called on each pass before m goes out of scope at the end of the loop body.
    m->shutdown();
  }
}

TEST(Modules, WhichModuleTakesWhichFile) {
  Bytes ps = programStream({0xE0, 0xC0});
  Bytes es = {0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20, 0x13};
  // Drops the first 1000 bytes, so the file opens inside the first pack; canOpen still gives it
  // the lowest non-zero priority below.
  Bytes cut(ps.begin() + 1000, ps.end());  // begins inside the video packet
  // 70000 filler bytes push the first pack header past 65536, outside what the module searches.
  Bytes farPack(70000, 0x55);
  farPack.insert(farPack.end(), ps.begin(), ps.end());
  Bytes riffWithList = cdxaFile(ps);
  const unsigned char list[12] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
  // Offset 36 is 12 bytes of RIFF header plus 8 + 16 for the "fmt " chunk, so the LIST chunk lands
  // just before "data".
  riffWithList.insert(riffWithList.begin() + 36, list, list + 12);
  std::string dir = freshTempDir("which");
  std::string fifo = dir + "/pipe.mpg";
  // A FIFO with no writer: a plain blocking open for reading would wait forever, so this case
  // shows whether either module hangs.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string path;
    uint32_t null, vcd;  // the priority each module claims the file with; 0: refused
  };
  const Case cases[] = {
      {"program stream", fileWith("a.mpg", ps), 5, 0},
      {"video elementary stream, although *.m2v is in the filter", fileWith("a.m2v", es), 0, 0},
      {"three bytes", fileWith("short.mpg", {0x00, 0x00, 0x01}), 0, 0},
      {"program stream cut inside a packet: any other module wins", fileWith("cut.mpg", cut), 1, 0},
      {"first pack beyond 64 KiB", fileWith("far.mpg", farPack), 0, 0},
      {"Video CD file", fileWith("AVSEQ01.DAT", cdxaFile(ps)), 0, 5},
      {"Video CD file whose data size is no multiple of 2352",
       fileWith("AVSEQ02.DAT", cdxaFile(ps, 16, 7)), 0, 5},
      {"RIFF file with packs that neither module reads", fileWith("AVSEQ03.DAT", riffWithList), 0,
       0},
      {"empty file", fileWith("empty.mpg", {}), 0, 0},
      {"missing file", "/nonexistent/film.mpg", 0, 0},
      {"a folder", freshTempDir("folder"), 0, 0},
      // Neither waits for a writer nor reads without end.
      {"a FIFO without a writer", fifo, 0, 0},
      {"a device that never ends", "/dev/zero", 0, 0},
  };
  // Both modules are loaded once and shared by every case.
  LoadedModule null("null"), vcd("vcd");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t priority = 77;
    // Only whether canOpen is non-zero counts here; the priority it claims is checked through the
    // out-parameter.
    EXPECT_EQ(null->canOpen(c.path.c_str(), &priority) != 0, c.null != 0);
    EXPECT_EQ(priority, c.null ? c.null : 77u);  // untouched on refusal
    priority = 77;
    EXPECT_EQ(vcd->canOpen(c.path.c_str(), &priority) != 0, c.vcd != 0);
    EXPECT_EQ(priority, c.vcd ? c.vcd : 77u);
  }
  // Nor do the other ways in.
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    // Pointers let the loop use the two modules loaded above rather than new ones.
    for (const LoadedModule* m : {&null, &vcd}) {
      // A handle of 0 is the refusal value throughout this file.
      EXPECT_EQ((*m)->open(path.c_str()), 0u);
      MismStreamList list{};
      EXPECT_EQ((*m)->getStreams(&list, path.c_str()), MISM_FAILED);
    }
  }
}

TEST(Modules, FailureTextOpenedNameAndStatus) {
  LoadedModule null("null");
  // A failed open sets lastError and leaves status at "Idle"; a successful one switches it to
  // "Normal".
  EXPECT_EQ(null->open("/nonexistent/film.mpg"), 0u);
  EXPECT_STREQ(null->lastError(), "NullMISM :: Couldn't open file");
  EXPECT_STREQ(null->status(), "Idle");
  std::string path = fileWith("film.mpg", programStream({0xE0}));
  MismHandle h = null->open(path.c_str());
  ASSERT_NE(h, 0u);
  EXPECT_STREQ(null->status(), "Normal");
  // openedName's char pointer is compared with a std::string, so the contents are compared, not
  // the address.
  EXPECT_EQ(null->openedName(), path);
  EXPECT_EQ(null->close(h), MISM_DONE);
  // A second close of the same handle is refused rather than ignored.
  EXPECT_EQ(null->close(h), MISM_FAILED);  // closed already

  LoadedModule vcd("vcd");
  MismStreamList list{};
  EXPECT_EQ(vcd->getStreams(&list, path.c_str()), MISM_FAILED);  // not a Video CD file
  // The Video CD module reports the same text as the program stream module when it refuses a file.
  EXPECT_STREQ(vcd->lastError(), "NullMISM :: Couldn't open file");
  EXPECT_EQ(vcd->open(path.c_str()), 0u);
  // Closing handle 0 fails, as closing an already closed handle does.
  EXPECT_EQ(vcd->close(0), MISM_FAILED);
}

// A comparable copy of one stream list entry, so whole lists can be checked with EXPECT_EQ.
struct Entry {
  uint8_t id, sub;
  std::string name;
};

// Copies only the first count entries; each name is read up to its NUL, so entries past count may
// hold anything.
std::vector<Entry> entriesOf(const MismStreamList& list) {
  std::vector<Entry> out;
  for (int32_t i = 0; i < list.count; ++i)
    out.push_back({list.entries[i].streamId, list.entries[i].subStreamId, list.entries[i].name});
  return out;
}

// EXPECT_EQ on vectors of Entry needs this, and its name comparison is exact, trailing spaces
// included.
bool operator==(const Entry& a, const Entry& b) {
  return a.id == b.id && a.sub == b.sub && a.name == b.name;
}
// Prints id and sub-stream in hex so a failing comparison shows which stream differs.
std::ostream& operator<<(std::ostream& o, const Entry& e) {
  return o << std::hex << int(e.id) << "/" << int(e.sub) << " '" << e.name << "'";
}

// The MPEG names end in a space and the AC-3 names do not; both must match the module's text
// exactly.
const Entry V0{0xE0, 0, "MPEG Video 0xE0 "}, V1{0xE1, 0, "MPEG Video 0xE1 "};
const Entry C0{0xC0, 0, "MPEG Audio 0xC0 "}, C1{0xC1, 0, "MPEG Audio 0xC1 "};
const Entry AC80{0xBD, 0x80, "AC3 Audio 0x80 in private stream 0xBD"};
const Entry AC81{0xBD, 0x81, "AC3 Audio 0x81 in private stream 0xBD"};

TEST(Modules, StreamListsOfTheProgramStreamModule) {
  struct Case {
    const char* what;
    std::vector<uint8_t> packets;  // 0x20-0x87: sub-streams of 0xBD
    std::vector<int32_t> clicks;
    int32_t answer;
    int selectorRuns;
    std::vector<Entry> entries;
    int32_t selectedAudio;
  };
  // In these cases the selector runs only where a group has more than one entry, and streams such
  // as 0x88, 0xBA, 0xBE and 0xBF are not listed; only the chosen video appears, every audio stream
  // does, and selectedAudio counts from 1.
  const Case cases[] = {
      {"video and MPEG audio", {0xE0, 0xC0, 0xE0, 0xC0}, {}, 1, 0, {V0, C0}, 1},
      {"video only", {0xBA, 0xE0, 0xBE, 0xBF}, {}, 1, 0, {V0}, 0},
      {"DVD with two AC-3 sub-streams and a subpicture",
       {0xE0, 0x20, 0x80, 0x81, 0x80, 0x88},
       {},
       1,
       1,
       {V0, AC80, AC81},
       1},
      // Lines: 0-1 video heading and rule, 2 video, 3 empty, 4-5 audio heading and rule, 6-7 audio.
      {"choosing the second audio stream", {0xE0, 0x80, 0x81}, {7}, 1, 1, {V0, AC80, AC81}, 2},
      {"Cancel gives the same list as OK", {0xE0, 0x80, 0x81}, {7}, 2, 1, {V0, AC80, AC81}, 2},
      {"headings, rules and empty lines change nothing",
       {0xE0, 0x80, 0x81},
       {0, 1, 3, 4, 5},
       1,
       1,
       {V0, AC80, AC81},
       1},
      // Lines: 2-3 video items, 4 empty, 5 audio heading, 6 rule, 7 empty.
      {"two videos, no audio: clicks under the audio heading do nothing",
       {0xE0, 0xE1},
       {5, 6, 7},
       1,
       1,
       {V0},
       1},
      {"two videos, the second chosen", {0xE0, 0xE1, 0xC0}, {3}, 1, 1, {V1, C0}, 1},
      {"MPEG audio and AC-3 in the order found",
       {0xE0, 0xC1, 0x80, 0xC0},
       {},
       1,
       1,
       {V0, C1, AC80, C0},
       1},
  };
  // One loaded module serves all cases; each case gives it a new ScriptedWindows through setHost.
  LoadedModule null("null");
  for (const auto& c : cases) {
    ScriptedWindows windows;
    windows.clicks = c.clicks;
    windows.answer = c.answer;
    null.setHost({5000, windows.table()});
    std::string path = fileWith("film.vob", programStream(c.packets));
    MismStreamList list;
    // Filling the list with 0x5A shows any field the module leaves unwritten; count and reserved
    // start at 0, and reserved must still be 0 afterwards.
    std::memset(&list, 0x5A, sizeof list);
    list.count = 0;
    list.reserved = 0;
    ASSERT_EQ(null->getStreams(&list, path.c_str()), MISM_DONE) << c.what;
    EXPECT_EQ(entriesOf(list), c.entries) << c.what;
    EXPECT_EQ(list.selectedAudio, c.selectedAudio) << c.what;
    EXPECT_EQ(list.reserved, 0) << c.what;
    EXPECT_EQ(windows.selectorRuns, c.selectorRuns) << c.what;
    EXPECT_EQ(windows.parserCreated, 1) << c.what;
    EXPECT_EQ(windows.parserDestroyed, 1) << c.what;
    // The selector's texts must come from the program's string table, not from text inside the
    // module.
    if (c.selectorRuns) {
      EXPECT_EQ(windows.caption, lookupText(402));
      EXPECT_EQ(windows.explanation, lookupText(403));
      EXPECT_EQ(windows.okLabel, lookupText(404));
      EXPECT_EQ(windows.lines.front(), lookupText(405));
    }
  }
  null.setHost({});
}

TEST(Modules, ParserWindowAndSearchLimit) {
  // A 5000-byte video packet from offset 14, then an audio packet at 5023:
  // within 5 KB but beyond 4 KB, where the scan stops behind the video packet.
  Bytes bytes;
  // Search sizes are in KB of 1024 bytes: the audio packet at 5023 lies beyond 4 × 1024 = 4096 but
  // within 5 × 1024 = 5120.
  appendPack(bytes);
  appendPacket(bytes, 0xE0, 5000);
  appendPack(bytes);
  appendPacket(bytes, 0xC0, 100);
  std::string path = fileWith("film.mpg", bytes);
  LoadedModule null("null");
  struct Case {
    int32_t kb;
    std::vector<Entry> entries;
    std::string audioLabel;
  };
  const Case cases[] = {
      {4, {V0}, ""},
      {5, {V0, C0}, std::string(lookupText(406)) + " 1"},
      {0, {}, ""},  // no search size: nothing found
  };
  for (const auto& c : cases) {
    ScriptedWindows windows;
    null.setHost({c.kb, windows.table()});
    MismStreamList list{};
    // No entries means the call must fail; otherwise it must succeed.
    EXPECT_EQ(null->getStreams(&list, path.c_str()), c.entries.empty() ? MISM_FAILED : MISM_DONE)
        << c.kb;
    EXPECT_EQ(entriesOf(list), c.entries) << c.kb;
    EXPECT_EQ(windows.parserDestroyed, 1) << c.kb;  // on the failure path too
    EXPECT_EQ(windows.audioLabel, c.audioLabel) << c.kb;
    if (c.kb == 4) {
      EXPECT_EQ(windows.videoLabel, std::string(lookupText(405)) + " 1");
      ASSERT_FALSE(windows.progress.empty());
      // The scan stops behind the video packet, which reaches past the limit, so the last progress
      // value is 100.
      EXPECT_EQ(windows.progress.back(), 100);  // the packet ran past the limit
    }
  }
  null.setHost({});
}

TEST(Modules, VideoCdListsWithoutSelector) {
  struct Case {
    std::vector<uint8_t> packets;
    std::vector<Entry> entries;
    int32_t selectedAudio;
  };
  // Two videos with no audio still leaves selectedAudio at 1 here, unlike the case with one video
  // and no audio.
  const Case cases[] = {
      {{0xE0, 0xC0}, {V0, C0}, 1},
      {{0xE0}, {V0}, 0},
      {{0xE0, 0xC0, 0xE1, 0xC1}, {V0, C0, C1}, 1},  // the first video, every audio
      {{0xE0, 0xE1}, {V0}, 1},
  };
  LoadedModule vcd("vcd");
  for (const auto& c : cases) {
    ScriptedWindows windows;
    vcd.setHost({5000, windows.table()});
    // The same program streams, wrapped as a Video CD file; the module lists them without running
    // the selector.
    std::string path = fileWith("AVSEQ01.DAT", cdxaFile(programStream(c.packets)));
    MismStreamList list{};
    ASSERT_EQ(vcd->getStreams(&list, path.c_str()), MISM_DONE);
    EXPECT_EQ(entriesOf(list), c.entries);
    EXPECT_EQ(list.selectedAudio, c.selectedAudio);
    EXPECT_EQ(windows.selectorRuns, 0);
    EXPECT_EQ(windows.parserCreated, 1);
  }
  vcd.setHost({});
}

// setHost is never called, so the module runs with the default HarnessHost, which has no window
// services: with no selector it keeps the first video and the first audio.
TEST(Modules, NoWindowsKeepsThePreselection) {
  LoadedModule null("null");
  std::string path = fileWith("film.vob", programStream({0xE0, 0xE1, 0x80, 0x81}));
  MismStreamList list{};
  ASSERT_EQ(null->getStreams(&list, path.c_str()), MISM_DONE);
  EXPECT_EQ(entriesOf(list), (std::vector<Entry>{V0, AC80, AC81}));
  EXPECT_EQ(list.selectedAudio, 1);
}

// Reads a whole handle in reads of `chunk` bytes.
Bytes readAll(const MismRecord& m, MismHandle h, uint32_t chunk) {
  // Appends what each read returns; a length that is an exact multiple of chunk ends with one more
  // read returning 0.
  Bytes out, buf(chunk);
  for (;;) {
    uint32_t n = m.read(h, buf.data(), chunk);
    out.insert(out.end(), buf.begin(), buf.begin() + n);
    if (n < chunk) return out;
  }
}

TEST(Modules, TwoHandlesReadInParallel) {
  // Distinct bytes all through, so that a handle reading another's position shows.
  Bytes ps = programStream(std::vector<uint8_t>(40, 0xE0));
  // Writes each pack's index into the byte 20 after i: i = 2062 sets byte 2082 to 1, so a read
  // from the wrong position shows up as a wrong byte.
  for (size_t i = 14; i < ps.size(); i += 2048) ps[i + 20] = static_cast<unsigned char>(i / 2048);
  struct Case {
    const char* module;
    std::string path;
    Bytes expected;
  };
  Bytes padded = ps;
  // Rounds the length up to whole 2324-byte sectors of user data: 5000 bytes would give (5000 +
  // 2323) / 2324 = 3 sectors, or 6972 bytes, the last filled with zeros.
  padded.resize((ps.size() + 2323) / 2324 * 2324, 0);
  const Case cases[] = {
      {"null", fileWith("film.mpg", ps), ps},
      {"vcd", fileWith("AVSEQ01.DAT", cdxaFile(ps)), padded},
  };
  for (const auto& c : cases) {
    LoadedModule m(c.module);
    MismHandle a = m->open(c.path.c_str()), b = m->open(c.path.c_str());
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(a, b);
    EXPECT_EQ(m->getLength(a), c.expected.size()) << c.module;
    EXPECT_EQ(m->getLength(b), c.expected.size()) << c.module;
    Bytes gotA, gotB;
    // The two threads read the same file with different chunk sizes and rewind five times each, so
    // their reads interleave; gotA and gotB are each written by one thread only and read after
    // both joins.
    std::thread ta([&] {
      for (int i = 0; i < 5; ++i) {
        m->seek(a, 0, 0);
        gotA = readAll(*m, a, 65536);
      }
    });
    std::thread tb([&] {
      for (int i = 0; i < 5; ++i) {
        m->seek(b, 0, 0);
        gotB = readAll(*m, b, 1000);
        uint64_t at = 0;
        m->tell(b, &at);
        // After a full read, tell must report the length; a position shared between handles would
        // show up here.
        EXPECT_EQ(at, c.expected.size());
      }
    });
    ta.join();
    tb.join();
    EXPECT_TRUE(gotA == c.expected) << c.module;
    EXPECT_TRUE(gotB == c.expected) << c.module;
    unsigned char byte;
    // Handle a was left at the end by its last readAll, so a further read returns nothing.
    EXPECT_EQ(m->read(a, &byte, 1), 0u) << c.module;  // at the end
    // Closing one leaves the other usable.
    EXPECT_EQ(m->close(a), MISM_DONE);
    // For the Video CD module, 2325 is one byte into the second sector's user data, so this seek
    // crosses a sector boundary after a closes.
    EXPECT_EQ(m->seek(b, 2325, 0), MISM_DONE);
    ASSERT_EQ(m->read(b, &byte, 1), 1u);
    EXPECT_EQ(byte, c.expected[2325]);
    EXPECT_EQ(m->close(b), MISM_DONE);
  }
}

// A file cut inside a packet is the program stream from its first whole pack
// on: position 0 is that pack, the bytes before it are never delivered.
TEST(Modules, CutProgramStreamIsReadFromItsFirstPack) {
  Bytes ps = programStream({0xE0, 0xE0, 0x80, 0xC0});
  Bytes cut(ps.begin() + 1000, ps.end());
  // The cut starts 1000 bytes into a 2048-byte pack, so the first whole pack begins at 1048 in the
  // file.
  const size_t lost = 2048 - 1000;
  std::string path = fileWith("cut.vob", cut);
  LoadedModule null("null");
  MismHandle h = null->open(path.c_str());
  ASSERT_NE(h, 0u);
  EXPECT_EQ(null->getLength(h), cut.size() - lost);
  Bytes got = readAll(*null, h, 3000);
  EXPECT_TRUE(got == Bytes(ps.begin() + 2048, ps.end()));
  uint64_t at = 0;
  EXPECT_EQ(null->tell(h, &at), MISM_DONE);
  EXPECT_EQ(at, cut.size() - lost);
  // Position 2048 is the start of the pack after the first whole one; head[3] is the last byte of
  // its pack start code.
  EXPECT_EQ(null->seek(h, 2048, 0), MISM_DONE);
  unsigned char head[4];
  ASSERT_EQ(null->read(h, head, 4), 4u);
  EXPECT_EQ(head[3], 0xBA);
  EXPECT_EQ(null->close(h), MISM_DONE);

  ScriptedWindows windows;
  null.setHost({5000, windows.table()});
  MismStreamList list{};
  ASSERT_EQ(null->getStreams(&list, path.c_str()), MISM_DONE);
  // The scan starts behind the torn video packet, and finds video in the next.
  EXPECT_EQ(entriesOf(list), (std::vector<Entry>{V0, AC80, C0}));
  null.setHost({});
}

}  // namespace
}  // namespace brivane::test
