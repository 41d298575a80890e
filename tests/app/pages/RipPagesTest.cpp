// SPDX-License-Identifier: GPL-2.0-or-later
// The rip options page, the output status page and the advanced options
// dialog in the main window, driven through their controls, with the real
// modules, decoders and writers, and the files checked on disk.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/dialogs/AdvancedOptionsDialog.h"
#include "app/main/Commands.h"
#include "app/main/MainWindow.h"
#include "app/main/MessageBoxes.h"
#include "app/main/Session.h"
#include "app/pages/OutputStatusPage.h"
#include "app/pages/RipOptionsPage.h"
#include "app/widgets/CRangeSlider.h"
#include "base/StringTable.h"
#include "platform/Shutdown.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestPaths.h"

using brivane::app::GuiMessageSink;
using brivane::app::MainWindow;
using brivane::rip::RipJob;
using brivane::rip::RipKind;
using brivane::rip::RipOutcome;

namespace {

class CountingShutdown : public brivane::platform::ShutdownService {
 public:
  bool powerOff(std::string*) override {
    ++calls;
    return true;
  }
  int calls = 0;
};

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

struct Wav {
  uint32_t rateHz = 0;
  uint16_t channels = 0;
  std::vector<int16_t> samples;  // interleaved
};

// A 44-byte-header PCM WAV file as the writer leaves it.
Wav readWav(const std::string& path) {
  const std::vector<uint8_t> b = readAll(path);
  Wav w;
  if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE" || le32(b, 40) != b.size() - 44)
    return w;
  w.channels = static_cast<uint16_t>(b[22] | b[23] << 8);
  w.rateHz = le32(b, 24);
  w.samples.resize((b.size() - 44) / 2);
  std::memcpy(w.samples.data(), b.data() + 44, w.samples.size() * 2);
  return w;
}

// The tone of the left channel from its rising zero crossings, in Hz.
double leftToneHz(const std::vector<int16_t>& stereo, uint32_t rateHz) {
  int rising = 0;
  const size_t frames = stereo.size() / 2;
  for (size_t i = 1; i < frames; ++i)
    if (stereo[2 * (i - 1)] < 0 && stereo[2 * i] >= 0) ++rising;
  return frames ? rising * static_cast<double>(rateHz) / frames : 0;
}

}  // namespace

class RipPagesTest : public QObject, brivane::test::WindowFixture {
  Q_OBJECT

  CountingShutdown m_shutdown;

  brivane::app::RipOptionsPage& ripPage() { return *m_window->ripOptionsPage(); }
  brivane::app::OutputStatusPage& statusPage() { return *m_window->outputStatusPage(); }
  brivane::Engine& engine() { return m_session->engine(); }
  std::string base() const { return m_dir + "/out/AudioOut"; }

  // A window on a fresh session; prepare may change the stored settings
  // before the window shows them.
  void startWindow(const std::function<void(brivane::StoredSettings&)>& prepare = {}) {
    startSession();
    if (prepare) prepare(m_session->settings());
    createWindow();
    m_window->ripRunner().setShutdownService(m_shutdown);
    // The movies with two tracks would bring the stream selector up; the
    // tracks are chosen on the page here.
    m_window->setModuleWindows(nullptr);
    showWindow();
  }
  void open(const QString& path) {
    QVERIFY(m_window->openMovieFile(path));
    ripPage().outputEdit()->setText(QString::fromStdString(base()));
  }
  void openFixture(const char* name) {
    open(QString::fromStdString(brivane::test::fixtureDir()) + name);
  }
  void chooseTrack(int index) {
    QComboBox* tracks = ripPage().soundTrackCombo();
    tracks->setCurrentIndex(index);
    emit tracks->activated(index);
  }
  // Presses Rip Audio and waits until the status page has seen the job end.
  const RipJob& ripToTheEnd() {
    ripPage().ripButton()->click();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!statusPage().following(), 60000); }();
    return *m_window->ripRunner().job();
  }
  // From now on each box also notes what the status page showed under it:
  // its progress and whether Cancel was on.
  QStringList m_statusUnderBoxes;
  void noteStatusUnderBoxes() {
    m_statusUnderBoxes.clear();
    m_sink->setShower([this](const Box& box) {
      m_statusUnderBoxes << QString("%1% %2")
                                .arg(statusPage().progressBar()->value())
                                .arg(statusPage().cancelButton()->isEnabled() ? "Cancel on"
                                                                              : "Cancel off");
      m_boxes << box;
      return m_answer;
    });
  }
  std::vector<std::string> outputsOnDisk() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_dir + "/out"))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private slots:
  void init() {
    setUpWindowFixture("rip-pages");
    std::filesystem::create_directories(m_dir + "/out");
    m_shutdown.calls = 0;
    startWindow();
  }
  void cleanup() { tearDownWindowFixture(); }

  // The second sound track to WAV files split at every second block (a
  // size limit of 0 MB): numbered files of 2 x 24576 sample bytes holding
  // that track's 550 Hz tone at 48000 Hz, the finish message, and the rip
  // options page again.
  void wavRipOfTheSecondTrackSplit() {
    openFixture("two-mpa.mpg");
    QCOMPARE(ripPage().soundTrackCombo()->count(), 2);
    chooseTrack(1);
    ripPage().limitCheck()->click();
    ripPage().sizeEdit()->setText("0");
    ripPage().wavButton()->click();
    QStringList titles;
    connect(m_window.get(), &QWidget::windowTitleChanged, this,
            [&](const QString& t) { titles << t; });
    noteStatusUnderBoxes();
    const RipJob& job = ripToTheEnd();
    QCOMPARE(job.outcome(), RipOutcome::Finished);
    QCOMPARE(boxTexts(GuiMessageSink::Box::Information), QStringList{RipJob::kFinishedText});
    QCOMPARE(m_statusUnderBoxes, QStringList{"100% Cancel off"});
    QCOMPARE(m_window->currentJobPage(), m_window->ripOptionsPage());
    QCOMPARE(statusPage().progressBar()->value(), 100);
    QVERIFY(statusPage().ripButton()->isEnabled());
    QVERIFY(!statusPage().cancelButton()->isEnabled());
    QCOMPARE(statusPage().outputTypeField()->text(), QString("WAVE"));
    QCOMPARE(statusPage().rateField()->text(), QString("48000"));
    for (const QString& t : titles)
      QVERIFY2(!t.contains('%') || t.contains(QRegularExpression("^\\d+% - Korvel Brivane")),
               qPrintable(t));
    QVERIFY(!m_window->windowTitle().contains('%'));

    const auto& files = job.filesWritten();
    QVERIFY2(files.size() >= 6, qPrintable(QString::number(files.size())));
    std::vector<int16_t> all;
    for (size_t i = 0; i < files.size(); ++i) {
      QCOMPARE(files[i], base() + std::to_string(i) + ".wav");
      const Wav w = readWav(files[i]);
      QCOMPARE(w.rateHz, 48000u);
      QCOMPARE(w.channels, uint16_t{2});
      if (i + 1 < files.size()) QCOMPARE(w.samples.size() * 2, size_t{2 * 24576});
      all.insert(all.end(), w.samples.begin(), w.samples.end());
    }
    // The whole movie's time line up to the end of the track, which ffprobe
    // puts at 0.529 + 1.985 s.
    const double seconds = all.size() / 2 / 48000.0;
    QVERIFY2(seconds > 2.45 && seconds < 2.65, qPrintable(QString::number(seconds)));
    // The tone, where the track sounds: its last 1.5 s less the fade.
    const size_t frames = all.size() / 2;
    const std::vector<int16_t> sounding(all.begin() + 2 * (frames - 76800),
                                        all.begin() + 2 * (frames - 4800));
    const double tone = leftToneHz(sounding, 48000);
    QVERIFY2(std::abs(tone - 550) < 15, qPrintable(QString::number(tone)));
  }

  // The same track to MP3 at its own rate (44100 Hz; the first track is at
  // 48000 Hz), as ffprobe reads the file.
  void mp3RipOfTheSecondTrack() {
    openFixture("two-mpa.mpg");
    chooseTrack(1);
    ripPage().mp3Button()->click();
    const RipJob& job = ripToTheEnd();
    QCOMPARE(job.outcome(), RipOutcome::Finished);
    QCOMPARE(job.filesWritten(), std::vector<std::string>{base() + "0.mp3"});
    QCOMPARE(statusPage().outputTypeField()->text(), QString("MP3"));
    QCOMPARE(statusPage().rateField()->text(), QString("44100"));
    QCOMPARE(m_window->currentJobPage(), m_window->ripOptionsPage());
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    if (ffprobe.isEmpty()) QSKIP("ffprobe is not installed");
    QProcess probe;
    probe.start(ffprobe, {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                          "-show_entries", "format=duration", "-of", "default=nw=1",
                          QString::fromStdString(base() + "0.mp3")});
    QVERIFY(probe.waitForFinished(30000));
    const QString facts = QString::fromUtf8(probe.readAllStandardOutput());
    QVERIFY2(facts.contains("codec_name=mp3") && facts.contains("sample_rate=44100") &&
                 facts.contains("channels=2"),
             qPrintable(facts));
    const double duration =
        QRegularExpression("duration=([0-9.]+)").match(facts).captured(1).toDouble();
    // As the WAV rip, and the encoder's delay and padding.
    QVERIFY2(duration > 2.45 && duration < 2.7, qPrintable(facts));
  }

  // Cancel is not a finish: no finish message, no shut-down although the
  // user asked for one, the page stays with the job's account of what is
  // left, and the partial file is gone.
  void cancelMidWayIsNoFinish() {
    open(QString::fromStdString(brivane::test::sourceDir()) + "/samples/demo.mpg");
    m_session->settings().config.setShutDownAfterJob(true);
    m_answer = true;  // "shut down after this job?" Yes
    ripPage().ripButton()->click();
    QVERIFY2(m_window->ripRunner().running(), boxesText());
    QCOMPARE(m_window->currentJobPage(), m_window->outputStatusPage());
    QVERIFY(!ripPage().isVisible());
    QVERIFY(statusPage().cancelButton()->isEnabled());
    QVERIFY(!statusPage().ripButton()->isEnabled());
    noteStatusUnderBoxes();
    statusPage().cancelButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!statusPage().following(), 60000);
    const RipJob& job = *m_window->ripRunner().job();
    if (job.outcome() == RipOutcome::Finished) QSKIP("the rip ended before Cancel reached it");
    QCOMPARE(job.outcome(), RipOutcome::Cancelled);
    QCOMPARE(m_shutdown.calls, 0);
    QVERIFY2(!boxTexts(GuiMessageSink::Box::Information).contains(RipJob::kFinishedText),
             boxesText());
    QVERIFY2(boxTexts(GuiMessageSink::Box::Information).join("").contains("cancelled"),
             boxesText());
    QCOMPARE(m_statusUnderBoxes, QStringList{"100% Cancel off"});
    QCOMPARE(m_window->currentJobPage(), m_window->outputStatusPage());
    QCOMPARE(statusPage().progressBar()->value(), 100);
    QVERIFY(!statusPage().cancelButton()->isEnabled());
    QVERIFY(statusPage().ripButton()->isEnabled());
    std::vector<std::string> kept;
    for (const auto& f : job.filesWritten()) kept.push_back(std::filesystem::path(f).filename());
    QCOMPARE(outputsOnDisk(), kept);

    // The same job let run to its end shuts down, and says nothing.
    m_boxes.clear();
    statusPage().ripButton()->click();
    QCOMPARE(m_window->currentJobPage(), m_window->ripOptionsPage());
    QCOMPARE(ripToTheEnd().outcome(), RipOutcome::Finished);
    QCOMPARE(m_shutdown.calls, 1);
    QCOMPARE(boxTexts(GuiMessageSink::Box::Information), QStringList{});
  }

  // Outputs of this name exist: the user is asked with their names; No
  // starts nothing and touches nothing, Yes replaces them once the new
  // files are complete (a higher-numbered old one goes too).
  void existingOutputsAnsweredNoThenYes() {
    openFixture("mp2-stereo-48k.mpg");
    for (const char* n : {"0", "7"}) std::ofstream(base() + n + ".wav") << "mine";
    m_answer = false;
    ripPage().ripButton()->click();
    QVERIFY(!m_window->ripRunner().running());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].kind, GuiMessageSink::Box::Question);
    QCOMPARE(m_boxes[0].text, QString::fromStdString("These files exist already:\n" + base() +
                                                     "0.wav\n" + base() + "7.wav\nReplace them?"));
    QCOMPARE(m_window->currentJobPage(), m_window->ripOptionsPage());
    QCOMPARE(readAll(base() + "0.wav").size(), size_t{4});
    QCOMPARE(readAll(base() + "7.wav").size(), size_t{4});

    m_boxes.clear();
    m_answer = true;
    const RipJob& job = ripToTheEnd();
    QCOMPARE(job.outcome(), RipOutcome::Finished);
    QCOMPARE(outputsOnDisk(), std::vector<std::string>{"AudioOut0.wav"});
    QCOMPARE(readWav(base() + "0.wav").rateHz, 48000u);
  }

  // A rip for burning that finished hands its files to the CD maker page.
  void burnRipGoesToTheCdMaker() {
    openFixture("mp2-stereo-44k.mpg");
    ripPage().burnButton()->click();
    std::vector<std::string> handed;
    connect(m_window.get(), &MainWindow::cdMakerPageRequested, this,
            [&](const std::vector<std::string>& files) { handed = files; });
    const RipJob& job = ripToTheEnd();
    QCOMPARE(job.outcome(), RipOutcome::Finished);
    QCOMPARE(handed, std::vector<std::string>{base() + "0.wav"});
    QCOMPARE(boxTexts(GuiMessageSink::Box::Information), QStringList{RipJob::kBurnReadyText});
  }

  // A sound track's four property texts, for each kind and for none.
  void streamPropertyTextsOfEachKind() {
    using brivane::AudioKind;
    using brivane::AudioStreamInfo;
    const AudioStreamInfo ac3{AudioKind::Ac3, 448, 5, 1, 48000};
    const AudioStreamInfo mpeg{AudioKind::Mpeg, 192, 2, 0, 44100};
    struct Row {
      const AudioStreamInfo* info;
      QStringList expected;  // format, bitrate, channels, sample rate
    } rows[] = {
        {&ac3, {"AC3/DTS", "448 Kbps", "5.1 channels", "48000 Hz"}},
        {&mpeg, {"MPEG Audio", "192 Kbps", "2 channels", "44100 Hz"}},
        {nullptr, {"N/A", "N/A", "N/A", "N/A"}},
    };
    for (const Row& r : rows) {
      const brivane::app::StreamPropertyTexts t = brivane::app::streamPropertyTexts(r.info);
      QCOMPARE((QStringList{t.format, t.bitrate, t.channels, t.sampleRate}), r.expected);
    }
  }

  // Typed times place the range through the movie's time line and stay
  // where they were put until a thumb moves; an empty range is refused.
  void typedTimesSetTheRange() {
    open(QString::fromStdString(brivane::test::sourceDir()) + "/samples/demo.mpg");
    const int64_t length = m_session->player().lengthBytes();
    QLineEdit* from = ripPage().fromEdit();
    QLineEdit* to = ripPage().toEdit();
    // The length is the movie's, 8.016 s as ffprobe reads it; the headers'
    // bit rate, a ceiling, made it 0:00:04.
    QCOMPARE(to->text(), QString("0:00:08"));
    auto type = [](QLineEdit* edit, const QString& text) {
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, text);
      QTest::keyClick(edit, Qt::Key_Return);
    };
    type(from, "2");
    type(to, "0:04.5");
    QVERIFY2(m_boxes.isEmpty(), boxesText());
    const int64_t fromBytes = engine().fromBytes;
    const int64_t toBytes = engine().toBytes;
    QVERIFY(fromBytes > 0 && fromBytes < toBytes && toBytes < length);
    QCOMPARE(ripPage().rangeSlider()->from(), static_cast<int>(fromBytes * 1000 / length));
    QCOMPARE(to->text(), QString("0:04.500"));
    m_window->updatePosition();  // the position timer
    QCOMPARE(engine().fromBytes, fromBytes);
    QCOMPARE(engine().toBytes, toBytes);

    struct Refused {
      QLineEdit* edit;
      const char* text;
      const char* why;
    } refused[] = {{to, "1", "before"}, {from, "4.5", "before"}, {from, "ten", "not a TIME"}};
    for (const Refused& r : refused) {
      m_boxes.clear();
      type(r.edit, r.text);
      QVERIFY2(m_boxes.size() == 1 && m_boxes[0].kind == GuiMessageSink::Box::Warning &&
                   m_boxes[0].text.contains(r.why),
               r.text);
      QCOMPARE(engine().fromBytes, fromBytes);
      QCOMPARE(engine().toBytes, toBytes);
    }

    // The sound of 0:02 to 0:04.5 on disk: 2.5 s.
    m_boxes.clear();
    const RipJob& job = ripToTheEnd();
    QCOMPARE(job.outcome(), RipOutcome::Finished);
    const double seconds = readWav(base() + "0.wav").samples.size() / 2 / 48000.0;
    QVERIFY2(std::abs(seconds - 2.5) < 0.15, qPrintable(QString::number(seconds)));

    // A dragged thumb takes over again at the next position update.
    QCOMPARE(m_window->currentJobPage(), m_window->ripOptionsPage());
    brivane::app::CRangeSlider* slider = ripPage().rangeSlider();
    const QPoint on = slider->thumbRect(brivane::app::CRangeSlider::Thumb::From).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, on);
    QTest::mouseMove(slider, {brivane::app::CRangeSlider::kMarginPx, on.y()});
    QTest::mouseRelease(slider, Qt::LeftButton, {},
                        {brivane::app::CRangeSlider::kMarginPx, on.y()});
    QCOMPARE(slider->from(), 0);
    m_window->updatePosition();
    QCOMPARE(engine().fromBytes, 0);
    QCOMPARE(engine().toBytes, static_cast<int64_t>(length * slider->to() * 0.001));
  }

  // The size limit takes whole megabytes only, and a rip with the limit on
  // and no size refuses to start and says what to type. A stored text that
  // is no number goes back to the default.
  void sizeLimitTakesNumbersOnly() {
    openFixture("mp2-stereo-48k.mpg");
    QLineEdit* size = ripPage().sizeEdit();
    size->clear();
    size->setFocus();
    QTest::keyClicks(size, "abc");
    QCOMPARE(size->text(), QString());
    QTest::keyClicks(size, "1a2");
    QCOMPARE(size->text(), QString("12"));
    QCOMPARE(m_session->settings().config.splitSizeText(), std::string("12"));

    size->clear();
    if (!ripPage().limitCheck()->isChecked()) ripPage().limitCheck()->click();
    ripPage().ripButton()->click();
    QVERIFY(!m_window->ripRunner().running());
    QCOMPARE(boxTexts(GuiMessageSink::Box::Warning),
             QStringList{brivane::app::RipRunner::kNoSizeLimitText});
    QCOMPARE(m_window->currentJobPage(), m_window->ripOptionsPage());
    QVERIFY(outputsOnDisk().empty());

    m_boxes.clear();
    startWindow([](brivane::StoredSettings& s) { s.config.setSplitSizeText("abc"); });
    QCOMPARE(ripPage().sizeEdit()->text(), QString("5"));
    QCOMPARE(boxTexts(GuiMessageSink::Box::Warning).size(), 1);
  }

  // Stored texts that cannot be shown are replaced by the defaults, with a
  // warning; without a movie there is no track to choose and no rip.
  void damagedSettingsAndNoMovie() {
    startWindow([](brivane::StoredSettings& s) {
      s.config.setAudioOutputBase("/tmp/\xff\xfe\x01");
      s.config.setSplitSizeText(std::string(1500, '9'));
    });
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].kind, GuiMessageSink::Box::Warning);
    QCOMPARE(ripPage().outputEdit()->text(),
             QString::fromStdString(m_session->settings().outputDirectory + "/AudioOut"));
    QCOMPARE(ripPage().sizeEdit()->text(), QString("5"));
    QCOMPARE(m_session->settings().config.splitSizeText(), std::string("5"));

    m_boxes.clear();
    QCOMPARE(ripPage().soundTrackCombo()->currentText(), QString("No Sound Track"));
    ripPage().ripButton()->click();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, QString::fromUtf8(brivane::lookupText(291)));
    QCOMPARE(m_window->currentJobPage(), m_window->ripOptionsPage());
  }

  // The dialog edits the profile's processing at once and the MP3 settings
  // on OK; one at a time.
  void advancedOptions() {
    openFixture("two-mpa.mpg");
    m_window->runCommand(brivane::app::kCmdOptions);
    brivane::app::AdvancedOptionsDialog* d = m_window->advancedOptionsDialog();
    QVERIFY(d);
    m_window->runCommand(brivane::app::kCmdOptions);
    QCOMPARE(m_window->advancedOptionsDialog(), d);
    brivane::AudioOptions& audio = m_session->settings().currentProfile.audio;
    QCOMPARE(d->compressSlider()->value(), 50 - audio.compressionLevel);
    QVERIFY(!d->compressSlider()->isEnabled());
    d->compressCheck()->click();
    QVERIFY(audio.compress);
    QVERIFY(d->compressSlider()->isEnabled());
    d->compressSlider()->setValue(50);
    QCOMPARE(audio.compressionLevel, 0);
    d->normaliseCheck()->click();
    d->percentEdit()->clear();
    QTest::keyClicks(d->percentEdit(), "250");
    QCOMPARE(audio.normalisePercent, 250);
    QTRY_COMPARE(d->sampleRateText()->text(), QString("48000 Hz"));
    QCOMPARE(d->bitrateText()->text(), QString("192 Kbps"));
    QCOMPARE(d->channelsText()->text(), QString("2 channels"));

    const bool shutDown = m_session->settings().config.shutDownAfterJob();
    d->shutDownCheck()->click();
    QCOMPARE(m_session->settings().config.shutDownAfterJob(), !shutDown);
    d->rateCombo()->setCurrentIndex(2);
    QCOMPARE(m_session->settings().config.mp3Settings().sampleRateIndex, 0);
    d->accept();
    QCOMPARE(m_session->settings().config.mp3Settings().sampleRateIndex, 2);
    QTRY_VERIFY(!m_window->advancedOptionsDialog());
    QVERIFY2(m_boxes.isEmpty(), boxesText());

    // Another movie replaces the extractor the dialog works on: it closes.
    m_window->runCommand(brivane::app::kCmdOptions);
    QVERIFY(m_window->advancedOptionsDialog());
    openFixture("mp2-stereo-48k.mpg");
    QVERIFY(!m_window->advancedOptionsDialog());
  }
};

QTEST_MAIN(RipPagesTest)
#include "RipPagesTest.moc"
