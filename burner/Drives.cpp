// SPDX-License-Identifier: GPL-2.0-or-later
// CD burning on libburn.
#include "burner/Drives.h"

#include <fcntl.h>
#include <libburn/libburn.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "burner/CdAudio.h"

namespace brivane::burner {

namespace {

using namespace burn;  // the header puts its C names in a namespace for C++

// libburn keeps its drives in process-wide state; every use goes through
// this lock.
std::mutex g_libburn;

// Starts libburn once per process and remembers it in a static flag. Every caller holds g_libburn,
// so the flag is never read and set at the same time. A failed start leaves the flag false, so the
// next operation tries again.
bool startLibburn(std::string* error) {
  static bool started = false;
  if (started) return true;
  if (!burn_initialize()) {
    *error = "The CD burning library (libburn) cannot start.";
    return false;
  }
  // Messages are collected and shown where they belong, not printed.
  char queue[] = "SORRY", print[] = "NEVER", prefix[] = "libburn: ";
  // Messages of severity SORRY and above are queued for takeMessages to collect. None are printed
  // to the terminal.
  burn_msgs_set_severities(queue, print, prefix);
  started = true;
  return true;
}

// What libburn had to say since the last call, the last message last:
// the drive's own words about a failure.
std::string takeMessages() {
  // Drains libburn's queue, joining the texts with "; " in the order they come. It is also called
  // just to throw away old messages, so a later withMessages tells only what the current operation
  // caused.
  std::string all;
  char minimum[] = "SORRY";
  char text[BURN_MSGS_MESSAGE_LEN];
  char severity[80];
  int code = 0, osErrno = 0;
  while (burn_msgs_obtain(minimum, &code, text, &osErrno, severity) == 1) {
    if (!all.empty()) all += "; ";
    all += text;
  }
  return all;
}

// Appends the drive's queued messages after text, each only once. The queue is split at "; ", and
// a piece is dropped when text or an earlier piece already holds it. For example, text "The drive
// refuses this disc: no blank." with queued "no blank; write error" ends in " The drive says:
// write error". With nothing new in the queue, text comes back as it was.
std::string withMessages(std::string text) {
  // libburn also queues some of what it answers (the reasons a drive
  // refuses a disc): what the text says already is not said again.
  std::string drive;
  const std::string all = takeMessages();
  for (size_t at = 0; at < all.size();) {
    const size_t end = std::min(all.find("; ", at), all.size());
    const std::string one = all.substr(at, end - at);
    if (!one.empty() && text.find(one) == std::string::npos && drive.find(one) == std::string::npos)
      drive += (drive.empty() ? "" : "; ") + one;
    // Steps past the two-character separator. After the last piece, at lies beyond the size and
    // the loop ends.
    at = end + 2;
  }
  if (!drive.empty()) text += " The drive says: " + drive;
  return text;
}

// strnlen stops at size, so a field with no terminating zero is not read past its end. The spaces
// padding its end are dropped.
std::string trimmed(const char* text, size_t size) {
  std::string s(text, strnlen(text, size));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// UTF-8 to ISO-8859-1, the character code of CD-TEXT block 0: what the
// code has not becomes '?'.
std::string latin1(const std::string& utf8) {
  // Only one- and two-byte UTF-8 sequences are decoded. Three- and four-byte sequences are skipped
  // whole and each gives one '?'.
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // A stray continuation byte, or a two-byte lead at the very end of the string, keeps this '?'
    // and a length of 1.
    uint32_t code = '?';
    size_t length = 1;
    if (c < 0x80) {
      code = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      // Example: "é" is C3 A9, giving 0x03 << 6 | 0x29 = 0xE9, its Latin-1 byte. Two-byte
      // characters at 0x100 and above become '?' below.
      code = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      length = 2;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
    }
    out += code < 0x100 ? static_cast<char>(code) : '?';
    i += length;
  }
  return out;
}

// Sets one CD-TEXT item in block 0: on the track when one is given, otherwise on the session,
// which stands for the whole disc.
void setText(burn_session* session, burn_track* track, const char* type, const std::string& text) {
  std::string bytes = latin1(cueText(text));
  auto* payload = reinterpret_cast<unsigned char*>(bytes.data());
  // The length counts the terminating zero that std::string keeps after its data.
  const int length = static_cast<int>(bytes.size()) + 1;
  // The type is copied into a writable 16-byte buffer, so a longer name would be cut to 15
  // characters.
  char name[16];
  std::snprintf(name, sizeof name, "%s", type);
  if (track)
    burn_track_set_cdtext(track, 0, 0, name, payload, length, 0);
  else
    burn_session_set_cdtext(session, 0, 0, name, payload, length, 0);
}

// A grabbed drive, released (and ejected if asked) when it goes.
class GrabbedDrive {
 public:
  // Releases only after a successful grab, since a failed grab leaves m_infos null. The drive is
  // ejected on release when ejectWhenDone(true) was called.
  ~GrabbedDrive() {
    if (m_infos) {
      burn_drive_release(m_infos[0].drive, m_eject ? 1 : 0);
      burn_drive_info_free(m_infos);
    }
  }
  // Filesystem paths, such as a device node or a link to one, are turned into libburn's own
  // address for the drive. "stdio:" addresses, and paths libburn cannot convert, are used as
  // given.
  bool grab(const std::string& address, std::string* error) {
    char resolved[BURN_DRIVE_ADR_LEN] = {};
    std::string adr = address;
    if (adr.rfind("stdio:", 0) != 0 && burn_drive_convert_fs_adr(adr.data(), resolved) == 1)
      adr = resolved;
    // The address must fit libburn's fixed buffer of BURN_DRIVE_ADR_LEN bytes, terminating zero
    // included.
    if (adr.size() >= BURN_DRIVE_ADR_LEN) {
      *error = "The drive's address is too long: " + address;
      return false;
    }
    // The last argument 1 asks libburn to load the tray. An answer of 0 means no drive at the
    // address, any other failure is reported as busy, and in both cases the drive's messages
    // follow.
    int r = burn_drive_scan_and_grab(&m_infos, adr.data(), 1);
    if (r != 1) {
      // Set to null again so the destructor does not release a drive that was never grabbed.
      m_infos = nullptr;
      *error = withMessages(r == 0 ? "There is no CD drive at " + address + "."
                                   : "The drive " + address + " cannot be used (busy?).");
      return false;
    }
    return true;
  }
  // Valid only after grab returned true.
  burn_drive* drive() const { return m_infos[0].drive; }
  void ejectWhenDone(bool eject) { m_eject = eject; }

  // Waits for the drive to tell what disc it holds.
  burn_disc_status discStatus() {
    burn_disc_status status = burn_disc_get_status(drive());
    for (int i = 0; i < 100 && status == BURN_DISC_UNREADY; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      status = burn_disc_get_status(drive());
    }
    return status;
  }

 private:
  burn_drive_info* m_infos = nullptr;
  bool m_eject = false;
};

// Follows a running write or blank until the drive is idle again.
void followDrive(burn_drive* drive, const DiscProgress& progress, bool cancellable) {
  bool cancelSent = false;
  // The write and the erase run in libburn's own thread. This first pause lets the drive leave the
  // idle state; without it the first poll could see idle and end the loop at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (;;) {
    burn_progress p{};
    burn_drive_status status = burn_drive_get_status(drive, &p);
    if (status == BURN_DRIVE_IDLE) break;
    // Cancel is sent only once, and only while data is being written, not during the lead-in or
    // while the disc is closed. Polling goes on until libburn reports idle.
    if (cancellable && !cancelSent && progress.cancelled() &&
        (status == BURN_DRIVE_WRITING || status == BURN_DRIVE_WRITING_PREGAP)) {
      burn_drive_cancel(drive);
      cancelSent = true;
    }
    if (progress.writing) {
      const char* state = "Working";
      switch (status) {
        case BURN_DRIVE_SPAWNING:
        case BURN_DRIVE_GRABBING:
          state = "Starting";
          break;
        case BURN_DRIVE_WRITING_LEADIN:
          state = "Writing the lead-in";
          break;
        case BURN_DRIVE_WRITING_PREGAP:
        case BURN_DRIVE_WRITING:
          state = "Writing";
          break;
        case BURN_DRIVE_WRITING_LEADOUT:
        case BURN_DRIVE_CLOSING_SESSION:
          state = "Closing the disc";
          break;
        case BURN_DRIVE_ERASING:
          state = "Erasing";
          break;
        default:
          break;
      }
      // With no sector count yet the percentage is 0. The result is clamped to 0..100 before it
      // reaches the callback.
      double percent = p.sectors > 0 ? 100.0 * p.sector / p.sectors : 0.0;
      progress.writing(percent < 0 ? 0 : (percent > 100 ? 100 : percent), state);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

std::string tempFolder(const std::string& asked) {
  if (!asked.empty()) return asked;
  // An unset or empty TMPDIR falls back to /tmp.
  const char* env = std::getenv("TMPDIR");
  return env && *env ? env : "/tmp";
}

// An unnamed file for the decoded sound: nothing is left behind, whatever
// ends the process.
int openScratch(const std::string& folder, int64_t bytes, std::string* error) {
  struct statvfs fs {};
  // When statvfs fails, the space check is skipped and the open below decides. f_bavail times
  // f_frsize is the space an ordinary user may fill. The need is shown in megabytes rounded up, so
  // 700,000,000 bytes show as 701 MB.
  if (::statvfs(folder.c_str(), &fs) == 0 &&
      static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize) < bytes) {
    *error = "The sound to burn needs " + std::to_string(bytes / 1000000 + 1) + " MB in " + folder +
             ", which has less free; free some space or set TMPDIR to another folder.";
    return -1;
  }
  // O_TMPFILE makes a file with no name in the folder. Where the file system refuses that, mkstemp
  // makes a named file that is unlinked at once. In both cases the file disappears when its last
  // descriptor closes.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string path = folder + "/brivane-burn.XXXXXX";
    fd = ::mkstemp(path.data());
    if (fd >= 0) ::unlink(path.c_str());
  }
  // errno comes from the last call that failed, which is mkstemp's when the fallback was tried.
  if (fd < 0) *error = "cannot make a scratch file in " + folder + ": " + std::strerror(errno);
  return fd;
}

// Why the grabbed drive's disc cannot take an audio CD, or empty. Where the
// drive can tell the blank disc's size, *capacitySectors becomes it.
std::string discProblem(GrabbedDrive& grabbed, const std::string& address,
                        int64_t* capacitySectors) {
  burn_drive* drive = grabbed.drive();
  // Role 1 is a real optical drive. For any other role, such as a "stdio:" target, only the disc
  // status is checked.
  const bool realDrive = burn_drive_get_drive_role(drive) == 1;
  switch (grabbed.discStatus()) {
    case BURN_DISC_BLANK:
      break;
    case BURN_DISC_EMPTY:
      return "There is no disc in " + address + ". Insert a blank CD-R or CD-RW.";
    case BURN_DISC_APPENDABLE:
    case BURN_DISC_FULL:
      return "The disc in " + address +
             " is not blank. Insert a blank CD-R, or erase the CD-RW first.";
    default:
      return withMessages("The disc in " + address + " cannot be written.");
  }
  if (!realDrive) return {};
  int profile = 0;
  char name[80] = {};
  burn_disc_get_profile(drive, &profile, name);
  // MMC profile 0x09 is CD-R and 0x0a is CD-RW. Any other medium is named by the drive's profile
  // text when it gives one.
  if (profile != 0x09 && profile != 0x0a)
    return "The disc in " + address + " is " + (name[0] ? std::string("a ") + name : "not a CD") +
           "; an audio CD needs a CD-R or CD-RW.";
  int start = 0, end = 0;
  // The pregap is added so the result matches capacities that count it. When the query fails, or
  // gives no positive end, the caller's capacity stays as it was.
  if (burn_drive_get_start_end_lba(drive, &start, &end, 0) == 1 && end > 0)
    *capacitySectors = int64_t{end} + kFirstPregapSectors;
  return {};
}

// The disc as libburn writes it: one session of audio tracks cut from the
// decoded stream in the scratch file, with CD-TEXT when asked for. All of it
// is freed when it goes.
class AudioDisc {
 public:
  AudioDisc(int scratch, const DecodeResult& decoded, const DriveBurnRequest& request) {
    // One source over the whole stream, cut into tracks at the layout's
    // sectors: the samples go on the disc back to back.
    const off_t streamBytes = static_cast<off_t>(decoded.layout.dataSectors) * kSectorBytes;
    // The source gets its own duplicate of the descriptor, which shares the file offset with
    // scratch. The -1 means no second descriptor, and the size stops the source at the padded
    // stream's end.
    m_stream = burn_fd_source_new(::dup(scratch), -1, streamBytes);
    m_disc = burn_disc_create();
    m_session = burn_session_create();
    // The session is attached to the disc before any track is added to it.
    burn_disc_add_session(m_disc, m_session, BURN_POS_END);
    for (size_t i = 0; i < decoded.layout.tracks.size(); ++i)
      addTrack(decoded.layout.tracks[i], i, decoded.text, request);
    if (request.cdText) addDiscText(request);
  }
  // Each libburn object made here is given back once. The pieces go before the stream they read
  // from.
  ~AudioDisc() {
    burn_disc_free(m_disc);
    burn_session_free(m_session);
    for (burn_track* track : m_tracks) burn_track_free(track);
    for (burn_source* piece : m_pieces) burn_source_free(piece);
    burn_source_free(m_stream);
  }
  AudioDisc(const AudioDisc&) = delete;
  AudioDisc& operator=(const AudioDisc&) = delete;

  burn_disc* disc() const { return m_disc; }
  // Empty, or a sentence for the user on what was left off the disc.
  const std::string& note() const { return m_note; }

 private:
  void addTrack(const LayoutTrack& t, size_t index, const DiscText& text,
                const DriveBurnRequest& request) {
    // Each piece reads its track's bytes from the shared stream, chained to the previous piece so
    // the pieces are read in order. Tracks at sectors 0 and 1500, of 1500 and 800 sectors, cut
    // bytes [0, 1500 × kSectorBytes) and then the next 800 × kSectorBytes.
    burn_source* previous = m_pieces.empty() ? nullptr : m_pieces.back();
    burn_source* piece =
        burn_offst_source_new(m_stream, previous, static_cast<off_t>(t.startSector) * kSectorBytes,
                              static_cast<off_t>(t.sectors) * kSectorBytes, 0);
    m_pieces.push_back(piece);
    burn_track* track = burn_track_create();
    // Audio data with no offset and no tail. The 1 pads a short last sector.
    burn_track_define_data(track, 0, 0, 1, BURN_AUDIO);
    if (index > 0) burn_track_set_pregap_size(track, -1, 0);  // no gap between tracks
    burn_track_set_source(track, piece);
    if (request.cdText) {
      // A track that took in short files carries the title of its first file only.
      setText(m_session, track, "TITLE", text.fileTitles[t.firstFile]);
      if (!request.performer.empty()) setText(m_session, track, "PERFORMER", request.performer);
    }
    burn_session_add_track(m_session, track, BURN_POS_END);
    m_tracks.push_back(track);
  }

  void addDiscText(const DriveBurnRequest& request) {
    setText(m_session, nullptr, "TITLE", request.discTitle);
    if (!request.performer.empty()) setText(m_session, nullptr, "PERFORMER", request.performer);
    // A negative answer means libburn cannot build CD-TEXT packs from what was set. All text is
    // then removed from the session and from every track, so the disc is still written, and note()
    // tells the user.
    if (burn_cdtext_from_session(m_session, nullptr, nullptr, 1) < 0) {
      burn_session_dispose_cdtext(m_session, -1);
      for (burn_track* track : m_tracks) burn_track_dispose_cdtext(track, -1);
      m_note = " The titles were too long for CD-TEXT and were left off.";
    }
  }

  // The whole stream. m_pieces holds one piece of it per track, in track order.
  burn_source* m_stream = nullptr;
  burn_disc* m_disc = nullptr;
  burn_session* m_session = nullptr;
  std::vector<burn_source*> m_pieces;
  std::vector<burn_track*> m_tracks;
  std::string m_note;
};

// Sends the disc to the drive disc-at-once and follows the write to its end;
// the result says how it went.
void writeDisc(GrabbedDrive& grabbed, const AudioDisc& disc, const DriveBurnRequest& request,
               const DiscProgress& progress, JobResult& result) {
  burn_drive* drive = grabbed.drive();
  // Disc-at-once with SAO blocks. OPC lets the drive calibrate its laser power on the disc before
  // writing.
  burn_write_opts* options = burn_write_opts_new(drive);
  burn_write_opts_set_write_type(options, BURN_WRITE_SAO, BURN_BLOCK_SAO);
  burn_write_opts_set_simulate(options, request.simulate ? 1 : 0);
  burn_write_opts_set_underrun_proof(options, request.burnProof ? 1 : 0);
  burn_write_opts_set_perform_opc(options, 1);
  // 1x is 176.4 kB/s; libburn counts in 1000 bytes and wants fractions up.
  burn_drive_set_speed(drive, 0, request.speedX > 0 ? (request.speedX * 1764 + 9) / 10 : 0);
  // Speed example: 4x gives (7056 + 9) / 10 = 706, rounded up from 705.6. The eject flag is set
  // before anything can fail, so the release ejects whatever the outcome.
  grabbed.ejectWhenDone(request.eject);

  char reasons[BURN_REASONS_LEN] = {};
  // The reasons text ends in spaces and commas, which are trimmed before the sentence is closed.
  if (burn_precheck_write(options, disc.disc(), reasons, 1) != 1) {
    std::string why = reasons;
    while (!why.empty() && (why.back() == ' ' || why.back() == ',')) why.pop_back();
    result.message = withMessages("The drive refuses this disc: " + why + ".");
  } else {
    burn_disc_write(options, disc.disc());
    followDrive(drive, progress, true);
    // A cancelled write does not count as written well, so cancellation is checked only after
    // this.
    if (burn_drive_wrote_well(drive)) {
      result.ok = true;
      result.message =
          (request.simulate ? "The simulated burn went well." : "The CD is done.") + disc.note();
    } else if (progress.cancelled()) {
      result.cancelled = true;
      result.message = withMessages("Burning was cancelled; a CD-R is now unusable.");
    } else {
      result.message = withMessages("Burning failed.");
    }
  }
  // Freed on both branches.
  burn_write_opts_free(options);
}

}  // namespace

DriveScan scanDrives() {
  DriveScan scan;
  // try_to_lock makes a scan during a burn or an erase answer at once instead of waiting for it to
  // end.
  std::unique_lock<std::mutex> lock(g_libburn, std::try_to_lock);
  if (!lock.owns_lock()) {
    scan.error = "The drives are in use by a burn or an erase; try again when it has ended.";
    return scan;
  }
  if (!startLibburn(&scan.error)) return scan;
  burn_drive_info* infos = nullptr;
  unsigned int count = 0;
  int r = 0;
  // burn_drive_scan returns 0 while the scan is still running. It is polled every 10 ms until it
  // is done (1) or has failed (negative).
  while ((r = burn_drive_scan(&infos, &count)) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (r < 0) {
    scan.error = withMessages("Looking for CD drives failed.");
    return scan;
  }
  for (unsigned int i = 0; i < count; ++i) {
    DriveInfo d;
    char adr[BURN_DRIVE_ADR_LEN] = {};
    // A drive whose address libburn cannot give keeps an empty address.
    if (burn_drive_d_get_adr(infos[i].drive, adr) > 0) d.address = adr;
    d.vendor = trimmed(infos[i].vendor, sizeof infos[i].vendor);
    d.product = trimmed(infos[i].product, sizeof infos[i].product);
    d.writesCd = infos[i].write_cdr || infos[i].write_cdrw;
    scan.drives.push_back(d);
  }
  // Scanned drives stay locked against other programs until forgotten.
  if (infos) {
    for (unsigned int i = 0; i < count; ++i) burn_drive_info_forget(&infos[i], 0);
    burn_drive_info_free(infos);
  }
  // The scan's messages are discarded so they are not shown with a later failure.
  takeMessages();
  scan.ok = true;
  return scan;
}

JobResult burnToDrive(const DriveBurnRequest& request, const DiscProgress& progress) {
  JobResult result;
  // Unlike scanDrives, this waits for any scan, burn or erase already in progress.
  std::lock_guard<std::mutex> lock(g_libburn);
  if (!startLibburn(&result.message)) return result;
  // Old messages are thrown away, so the ones reported belong to this burn.
  takeMessages();
  GrabbedDrive grabbed;
  if (!grabbed.grab(request.address, &result.message)) return result;
  int64_t capacity = request.capacitySectors;
  // capacity starts as the request's value and becomes the disc's own size where the drive tells
  // it. Planning and decoding both check against it.
  result.message = discProblem(grabbed, request.address, &capacity);
  if (!result.message.empty()) return result;

  std::vector<ProbedFile> files;
  DiscLayout planned;
  if (!planDisc(request.files, request.skipUndecodable, capacity, progress, &files, &planned,
                &result))
    return result;
  const std::string folder = tempFolder(request.tempFolder);
  // The room asked for is the padded stream plus 1 MiB.
  int scratch =
      openScratch(folder, planned.dataSectors * kSectorBytes + (1 << 20), &result.message);
  if (scratch < 0) return result;
  // Closes the scratch file on every return below. The AudioDisc holds its own duplicate
  // descriptor.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{scratch};
  DecodeResult decoded;
  if (!decodeDisc(files, scratch, "the scratch file in " + folder, capacity, progress, &decoded,
                  &result))
    return result;
  ::lseek(scratch, 0, SEEK_SET);

  // The decoder left the shared offset at the end of what it wrote. The rewind above makes the
  // disc's source, whose duplicate shares that offset, read from the start. Since disc is declared
  // after grabbed, it is destroyed before the drive is released.
  const AudioDisc disc(scratch, decoded, request);
  writeDisc(grabbed, disc, request, progress, result);
  return result;
}

JobResult eraseDisc(const std::string& address, bool full, const DiscProgress& progress) {
  JobResult result;
  std::lock_guard<std::mutex> lock(g_libburn);
  if (!startLibburn(&result.message)) return result;
  takeMessages();
  GrabbedDrive grabbed;
  if (!grabbed.grab(address, &result.message)) return result;
  burn_drive* drive = grabbed.drive();
  // Only a disc with something on it goes on to be erased; a blank disc is refused.
  switch (grabbed.discStatus()) {
    case BURN_DISC_FULL:
    case BURN_DISC_APPENDABLE:
      break;
    case BURN_DISC_EMPTY:
      result.message = "There is no disc in " + address + ".";
      return result;
    case BURN_DISC_BLANK:
      result.message = "The disc in " + address + " is blank already.";
      return result;
    default:
      result.message = withMessages("The disc in " + address + " cannot be read.");
      return result;
  }
  if (!burn_disc_erasable(drive)) {
    result.message = "The disc in " + address + " cannot be erased; only a CD-RW can.";
    return result;
  }
  // The last argument is a fast flag: 1 blanks the table of contents only, 0 blanks the whole
  // disc.
  burn_disc_erase(drive, full ? 0 : 1);
  // Not cancellable, so progress.cancelled() is never consulted here.
  followDrive(drive, progress, false);
  if (burn_drive_wrote_well(drive)) {
    result.ok = true;
    result.message = "The disc is erased.";
  } else {
    result.message = withMessages("Erasing failed.");
  }
  return result;
}

}  // namespace brivane::burner
