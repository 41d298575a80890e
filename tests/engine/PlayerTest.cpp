// SPDX-License-Identifier: GPL-2.0-or-later
// The player on the fixture movies with the null sound device and the null
// display: pictures against the clock, damaged and partial movies, the
// operations at the edges, failed opens and a rip holding the sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "engine/Player.h"
#include "playback/NullDisplay.h"
#include "tests/support/MovieEdits.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WaitFor.h"

namespace brivane {
namespace {

// An engine with the input modules loaded and a player with the null sound
// device and a null display.
struct Rig {
  Engine engine;
  Player player{engine};
  NullDisplay* display = nullptr;

  Rig() {
    engine.inputModules.discoverIn(test::pluginDir());
    auto d = std::make_unique<NullDisplay>();
    display = d.get();
    player.startPlayer(std::move(d));
    player.setSoundOutput(SoundOutput::Null);
  }
  PlayerResult open(const std::string& path) {
    MovieOpenOptions options;
    options.programDir = test::binDir();
    return player.openMovie(path, options);
  }
  // Waits for the first picture the open shows.
  bool waitForPictures(uint64_t count) {
    return test::waitUntil([&] { return display->presented() >= count; });
  }
  // Waits until the video thread has executed everything sent so far.
  void settle() { player.videoThread()->send(999); }
};

std::string fixture(const std::string& name) { return test::fixtureDir() + name; }

struct PlayCase {
  const char* file;
  int pictures;  // as ffprobe -count_frames counts them
  double seconds;
  const char* why;
};

TEST(Player, PlaysEveryPictureInStepWithTheClock) {
  const PlayCase cases[] = {
      {"mpeg2-ps.mpg", 50, 2.0, "MPEG-2 program stream, MPEG audio at 48 kHz"},
      {"dvd-two-ac3.vob", 75, 3.0, "DVD .vob with two AC-3 tracks and navigation packets"},
      {"mpeg1-vcd.mpg", 75, 3.0, "MPEG-1 Video CD stream, 44.1 kHz"},
  };
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.why);
    Rig rig;
    ASSERT_TRUE(rig.open(fixture(c.file)).ok);
    ASSERT_TRUE(rig.waitForPictures(1)) << "the first picture is shown at open";
    ASSERT_TRUE(rig.player.play().ok);
    ASSERT_TRUE(rig.player.waitUntilStopped(static_cast<int>(c.seconds * 1000) + 20000));
    playback::PlaybackStats s = rig.player.stats();
    std::printf("%s: %s\n", c.file, s.toJson().c_str());
    // The first picture, on show since the open, is played at its time too.
    EXPECT_EQ(s.pictures, static_cast<uint64_t>(c.pictures)) << "every picture handled once";
    EXPECT_EQ(s.shown + s.dropped, s.pictures);
    EXPECT_GT(s.shown, s.pictures / 2);
    EXPECT_EQ(s.audioBackend, "null");
    // Paced, not raced: the sound device plays in real time. The movie's
    // time line starts at its first pack, a little before its first picture.
    EXPECT_GT(s.movieSeconds, c.seconds - 0.2);
    EXPECT_LT(s.movieSeconds, c.seconds + 1.0);
    EXPECT_GT(s.wallSeconds, 0.8 * s.movieSeconds);
    // Within 40 ms on an idle machine; a loaded CI machine gets slack, a
    // picture shown against the wrong clock would be off by seconds.
    EXPECT_LT(s.meanOffsetMs, 150.0);
    EXPECT_FALSE(rig.player.isPlaying());
  }
}

TEST(Player, MovieWithoutSoundPlaysInRealTimeOnTheCounterClock) {
  Rig rig;
  const std::string path =
      test::writeMovie("no-sound", test::withoutSound(test::readBytes(fixture("mpeg2-ps.mpg"))));
  ASSERT_TRUE(rig.open(path).ok);
  EXPECT_TRUE(rig.player.hasPictures());
  EXPECT_FALSE(rig.player.hasSound());
  ASSERT_TRUE(rig.waitForPictures(1));
  ASSERT_TRUE(rig.player.play().ok);
  ASSERT_TRUE(rig.player.waitUntilStopped(20000));
  playback::PlaybackStats s = rig.player.stats();
  EXPECT_EQ(s.pictures, 50u);
  EXPECT_GT(s.wallSeconds, 1.6) << "two seconds of pictures take about two seconds";
}

TEST(Player, MovieWhosePicturesCannotBeDecodedPlaysItsSound) {
  Rig rig;
  const std::string path = test::writeMovie(
      "blank-video", test::withBlankVideo(test::readBytes(fixture("mpeg2-ps.mpg"))));
  PlayerResult r = rig.open(path);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_FALSE(rig.player.hasPictures());
  EXPECT_TRUE(rig.player.hasSound());
  ASSERT_TRUE(rig.player.play().ok);
  EXPECT_TRUE(rig.player.isPlaying());
  ASSERT_TRUE(rig.player.waitUntilStopped(20000));
  playback::PlaybackStats s = rig.player.stats();
  EXPECT_EQ(s.pictures, 0u);
  EXPECT_GT(s.movieSeconds, 1.8);
  EXPECT_GT(s.wallSeconds, 1.5);
}

TEST(Player, DamagedMoviePlaysToItsEnd) {
  std::vector<uint8_t> bytes = test::readBytes(fixture("dvd-two-ac3.vob"));
  std::mt19937 random(7);
  // Scribbles over a third of the movie after its first pictures.
  for (size_t i = bytes.size() / 3; i < 2 * bytes.size() / 3; i += 1 + random() % 512)
    bytes[i] = static_cast<uint8_t>(random());
  Rig rig;
  const std::string path = test::writeMovie("damaged", bytes);
  PlayerResult r = rig.open(path);
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_TRUE(rig.player.play().ok);
  ASSERT_TRUE(rig.player.waitUntilStopped(30000)) << "never hangs";
  playback::PlaybackStats s = rig.player.stats();
  std::printf("damaged: %s\n", s.toJson().c_str());
  EXPECT_GT(s.shown, 10u);
  EXPECT_GT(s.movieSeconds, 2.0);
}

TEST(Player, OperationsAtTheEdgesOfTheMovie) {
  Rig rig;
  ASSERT_TRUE(rig.open(fixture("mpeg2-ps.mpg")).ok);
  ASSERT_TRUE(rig.waitForPictures(1));
  rig.settle();

  // Seeking to the last byte: no I picture follows, nothing new is shown,
  // the thread stays responsive.
  bool dropped = true;
  ASSERT_TRUE(rig.player.seekBytes(rig.player.lengthBytes(), &dropped).ok);
  EXPECT_FALSE(dropped);
  rig.settle();
  EXPECT_EQ(rig.player.videoThread()->mode(), playback::VideoPlaybackThread::Mode::Idle);

  // The last picture, then Play at the end does nothing.
  const uint64_t before = rig.display->presented();
  ASSERT_TRUE(rig.player.showLast().ok);
  rig.settle();
  EXPECT_GT(rig.display->presented(), before) << "the last picture is shown";
  ASSERT_TRUE(rig.player.seekPermille(1000).ok);
  rig.settle();
  if (rig.player.positionPermille() >= 1000) {
    ASSERT_TRUE(rig.player.play().ok);
    EXPECT_FALSE(rig.player.isPlaying()) << "Play at the end does nothing";
  }

  // Back to the first picture: the picture from the open comes again.
  ASSERT_TRUE(rig.player.showFirst().ok);
  rig.settle();
  const NullDisplay::Picture first = rig.display->last();
  EXPECT_EQ(first.width, 720);
  EXPECT_EQ(first.height, 576);
  EXPECT_LT(rig.player.positionPermille(), 200);
}

TEST(Player, StopPlaySeekAndStepInAnyOrderNeverHang) {
  Rig rig;
  ASSERT_TRUE(rig.open(fixture("dvd-two-ac3.vob")).ok);
  std::mt19937 random(11);
  for (int i = 0; i < 60; ++i) {
    switch (random() % 6) {
      case 0:
        rig.player.play();
        break;
      case 1:
        rig.player.stop();
        break;
      case 2:
        rig.player.seekPermille(static_cast<int32_t>(random() % 1001));
        break;
      case 3:
        rig.player.showFirst();
        break;
      case 4:
        rig.player.showLast();
        break;
      case 5:
        (void)rig.player.positionPermille();
        break;
    }
    // Commands arriving at varied moments of the threads' work are the
    // case under test: the pause is random on purpose.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
  }
  rig.player.stop();
  EXPECT_TRUE(rig.player.waitUntilStopped(5000));
  rig.settle();
  EXPECT_EQ(rig.player.videoThread()->mode(), playback::VideoPlaybackThread::Mode::Idle);
}

TEST(Player, AFailedOpenLeavesNoMovieThatAnythingCanReach) {
  Rig rig;
  ASSERT_TRUE(rig.open(fixture("mpeg2-ps.mpg")).ok);

  // A missing file leaves the open movie as it was.
  PlayerResult missing = rig.open(fixture("no-such-movie.mpg"));
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.message.find("was not found"), std::string::npos) << missing.message;
  EXPECT_TRUE(rig.player.hasMovie());
  EXPECT_TRUE(rig.player.play().ok);
  rig.player.stop();

  // A file no module takes: the old movie is gone and every operation
  // answers "no movie" instead of reaching deleted objects.
  const std::string text = test::freshTempDir("not-a-movie") + "/notes.mpg";
  std::FILE* f = std::fopen(text.c_str(), "w");
  std::fputs("not a movie at all\n", f);
  std::fclose(f);
  EXPECT_FALSE(rig.open(text).ok);
  EXPECT_FALSE(rig.player.hasMovie());
  EXPECT_EQ(rig.player.videoThread(), nullptr);
  EXPECT_EQ(rig.player.positionPermille(), -1) << "the position timer has nothing to read";
  for (PlayerResult r : {rig.player.play(), rig.player.stop(), rig.player.showFirst(),
                         rig.player.showLast(), rig.player.seekPermille(500)}) {
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("No movie is opened currently"), std::string::npos) << r.message;
  }
  // And the next open works again.
  EXPECT_TRUE(rig.open(fixture("mpeg1-vcd.mpg")).ok);
  EXPECT_TRUE(rig.waitForPictures(1));
}

TEST(Player, RefusesToTouchTheSoundWhileARipRuns) {
  Rig rig;
  ASSERT_TRUE(rig.open(fixture("mpeg2-ps.mpg")).ok);
  bool ripping = true;
  rig.engine.audioJobRunning = [&] { return ripping; };
  for (PlayerResult r : {rig.player.play(), rig.player.seekPermille(300), rig.player.showFirst(),
                         rig.player.showLast(), rig.open(fixture("mpeg1-vcd.mpg"))}) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, Player::kJobRunningText);
  }
  EXPECT_TRUE(rig.player.hasMovie()) << "the refused open closed nothing";
  ripping = false;
  EXPECT_TRUE(rig.player.play().ok);
}

}  // namespace
}  // namespace brivane
