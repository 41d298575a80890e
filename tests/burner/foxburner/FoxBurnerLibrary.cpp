// SPDX-License-Identifier: GPL-2.0-or-later
// The burning library as the CD maker page uses it: exactly its twelve
// operations, the records, the play time, and the burn dialog driven
// offscreen to an image, with the page's callbacks from the library's thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "burner/FoxBurner.h"
#include "tests/burner/BurnerTestFiles.h"
#include "tests/support/TestPaths.h"

using namespace brivane::test;

namespace {

// Shared by the test thread and the library's callback thread, so each field below the mutex is
// touched only while holding it. ui is the id of the thread that builds the log, and here that is
// the thread that runs the dialog.
struct PageLog {
  std::mutex lock;
  std::vector<std::string> done;
  int progressCalls = 0;
  // Starts true. The first progress call that runs on the ui thread clears it, so it stays true
  // only if no call came from that thread.
  bool offUiThread = true;
  std::thread::id ui = std::this_thread::get_id();
};

void onProgress(double, int32_t, int32_t, void* user) {
  auto* log = static_cast<PageLog*>(user);
  std::lock_guard<std::mutex> g(log->lock);
  ++log->progressCalls;
  if (std::this_thread::get_id() == log->ui) log->offUiThread = false;
}

// Each finished file adds one line, "ok <name>", or "error <name>: <message>" when error is
// nonzero, so the test can compare the whole sequence in order.
void onDone(const char* name, const char* message, int32_t error, void* user) {
  auto* log = static_cast<PageLog*>(user);
  std::lock_guard<std::mutex> g(log->lock);
  log->done.push_back(std::string(error ? "error " : "ok ") + name +
                      (error ? std::string(": ") + message : ""));
}

// The record is zeroed first, so the unused tail of each fixed buffer is zero. snprintf cuts an
// over-long path to fit r.path. discPlace holds a single backslash.
FoxFileRecord fileRecord(const std::string& path) {
  FoxFileRecord r;
  std::memset(&r, 0, sizeof r);
  std::snprintf(r.path, sizeof r.path, "%s", path.c_str());
  std::strcpy(r.discPlace, "\\");
  return r;
}

}  // namespace

TEST(FoxBurner, ExportsExactlyTheTwelveOperations) {
  // nm -D --defined-only lists only the symbols the library defines in its dynamic table. awk
  // keeps the name column and sort orders it, so any added, missing or renamed export changes the
  // string.
  std::string names = commandOutput("nm -D --defined-only '" + binDir() +
                                    "/libFoxBurner.so' | awk '{print $3}' | sort");
  EXPECT_EQ(names,
            "AddFile\nAudioFileStop\nBurnDialog\nClearAll\nCreateProject\nEraseDialog\n"
            "GetOptions\nGetPlayTime\nPlayAudioFile\nSetAudioDecodeDoneEventCallback\n"
            "SetAudioDecoderEventCallback\nSetOptions\n");
}

TEST(FoxBurner, PlayTimeOfA3Min25File) {
  const std::string dir = freshTempDir("foxburner");
  // 205 s of 8-bit mono at 8 kHz: small, and converted like any other.
  writeBytes(dir + "/song.wav", wavFile({.channels = 1, .rate = 8000, .bits = 8},
                                        std::vector<uint8_t>(205 * 8000, 128)));
  // Two bytes cannot hold a WAV header, so the library must refuse this file.
  writeBytes(dir + "/fake.wav", {'n', 'o'});
  // Preset to a value neither answer uses, so both calls are seen to write seconds: 205 on
  // success, 0 alongside the -1 failure.
  int32_t seconds = 7;
  EXPECT_EQ(GetPlayTime((dir + "/song.wav").c_str(), &seconds), 0);
  EXPECT_EQ(seconds, 205);
  EXPECT_EQ(GetPlayTime((dir + "/fake.wav").c_str(), &seconds), -1);
  EXPECT_EQ(seconds, 0);
}

TEST(FoxBurner, BurnDialogWritesTheProjectAsAnImage) {
  const std::string dir = freshTempDir("foxburner");
  writeBytes(dir + "/Part0.wav", wavFile({}, rampStereo(44100 * 5)));
  writeBytes(dir + "/Part1.wav", wavFile({.rate = 48000}, rampStereo(48000 * 6)));
  PageLog log;
  SetAudioDecoderEventCallback(&onProgress, &log);
  SetAudioDecodeDoneEventCallback(&onDone, &log);
  CreateProject(0);
  // As the page sets the options up: placeholders, then the library's.
  FoxBurnOptions options;
  std::memset(&options, 0xFF, sizeof options);
  GetOptions(&options);
  // These values come from GetOptions, which has overwritten the 0xFF bytes.
  EXPECT_EQ(options.discMinutes, 80);
  EXPECT_EQ(options.cdText, 1);
  std::strcpy(options.applicationName, "Brivane");
  std::strcpy(options.discTitle, "Movie");
  options.cdText = 1;
  options.burnProof = 1;
  SetOptions(options);
  AddFile(fileRecord(dir + "/Part0.wav"));
  AddFile(fileRecord(dir + "/Part1.wav"));

  bool sawDialog = false;
  // BurnDialog runs a modal loop and returns only when the dialog closes, so the dialog is driven
  // from a zero-delay timer that fires inside that loop. ASSERT_NE there leaves only the lambda,
  // so sawDialog shows whether it got through.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    sawDialog = true;
    auto* target = dialog->findChild<QComboBox*>("target");
    target->setCurrentIndex(target->count() - 1);  // the image file, last
    EXPECT_EQ(dialog->findChild<QLineEdit*>("discTitle")->text(), "Movie");
    dialog->findChild<QLineEdit*>("imagePath")->setText(QString::fromStdString(dir + "/disc.cue"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("burn"), Qt::LeftButton);
    auto* status = dialog->findChild<QLabel*>("status");
    // qWaitFor keeps events flowing for up to 20 seconds until burn is enabled again, which the
    // check takes as the end of the write.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return dialog->findChild<QPushButton*>("burn")->isEnabled(); }, 20000));
    EXPECT_EQ(status->text(), "The image is written.");
    // Cancel closes the dialog and ends the modal loop, so BurnDialog can return.
    QTest::mouseClick(dialog->findChild<QPushButton*>("cancel"), Qt::LeftButton);
  });
  EXPECT_EQ(BurnDialog(0, 1, "Brivane CD Burner", ""), 0);
  EXPECT_TRUE(sawDialog);
  // The image data is expected in disc.bin, beside the cue sheet named in the dialog.
  EXPECT_TRUE(std::filesystem::exists(dir + "/disc.bin"));
  const std::string cue = commandOutput("cat '" + dir + "/disc.cue'");
  EXPECT_NE(cue.find("TITLE \"Movie\"\n"), std::string::npos) << cue;
  EXPECT_NE(cue.find("TITLE \"Part1\"\n"), std::string::npos) << cue;
  // The lock is held to the end of the test, so these reads come after the callbacks' writes.
  std::lock_guard<std::mutex> g(log.lock);
  EXPECT_EQ(log.done,
            (std::vector<std::string>{"ok " + dir + "/Part0.wav", "ok " + dir + "/Part1.wav"}));
  EXPECT_GT(log.progressCalls, 0);
  EXPECT_TRUE(log.offUiThread) << "callbacks come from the library's thread";
}

int main(int argc, char** argv) {
  // The QApplication has to exist before any test runs, because BurnDialog creates widgets and the
  // timer needs its event loop.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
