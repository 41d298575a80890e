// SPDX-License-Identifier: GPL-2.0-or-later
// A Video CD track read as raw sectors from the disc through libcdio.
#include "plugins/vcd/DiscTrack.h"

#include <cdio/cdio.h>
#include <cdio/iso9660.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace brivane::vcd {

namespace {

// Each sector handed out is this size: 12 bytes of sync, a 4-byte header, then the 2336 bytes the
// drive reads (12 + 4 + 2336 = 2352).
constexpr uint32_t kRawBytes = mism::SectorReader::kSectorBytes;  // 2352
constexpr uint32_t kMode2Bytes = 2336;  // subheader, user data and error-detection code
// Logical sector 0 sits at absolute address 00:02:00, 150 sectors (two seconds at 75 sectors a
// second) in; frame adds this to build the header's address.
constexpr uint32_t kPregapSectors = 150;

std::string lowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Needs suffix in lower case. The name must be longer than the suffix, so a bare ".dat" does not
// match.
bool endsWithIgnoringCase(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() > n && lowerCase(s.substr(s.size() - n)) == suffix;
}

// An ISO 9660 name as a file system shows it: no ";1" version, no dot ending
// a name without extension, any case.
std::string comparable(std::string name) {
  // For example "AVSEQ01.DAT;1" becomes "avseq01.dat" and "README.;1" becomes "readme".
  size_t semicolon = name.find(';');
  if (semicolon != std::string::npos) name.resize(semicolon);
  if (!name.empty() && name.back() == '.') name.pop_back();
  return lowerCase(name);
}

// Packs two decimal digits into one byte, 59 giving 0x59; only values below 100 fit.
unsigned char bcd(unsigned value) {
  return static_cast<unsigned char>((value / 10) << 4 | value % 10);
}

struct CdioCloser {
  void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioCloser>;

// The file's first logical sector and its length in sectors, as the directory record gives them.
struct DiscEntry {
  lsn_t lsn = 0;
  uint32_t sectors = 0;
  std::string name;  // as the directory spells it
};

// Walks the disc's directories from the root, one name at a time; false when
// a name is not there.
bool findOnDisc(CdIo_t* cdio, const std::string& pathOnDisc, DiscEntry& found) {
  // Empty parts from leading, trailing or doubled slashes are dropped, so "/MPEGAV//AVSEQ01.DAT"
  // gives {"MPEGAV", "AVSEQ01.DAT"}; the loop runs to the size itself so the last part is kept.
  std::vector<std::string> parts;
  for (size_t at = 0; at <= pathOnDisc.size();) {
    size_t slash = pathOnDisc.find('/', at);
    if (slash == std::string::npos) slash = pathOnDisc.size();
    if (slash > at) parts.push_back(pathOnDisc.substr(at, slash - at));
    at = slash + 1;
  }
  // Each level is listed by a path built from the names as the disc spells them, not as asked,
  // since the listing is looked up by that path.
  std::string dir = "/";
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string wanted = comparable(parts[i]);
    CdioList_t* entries = iso9660_fs_readdir(cdio, dir.c_str());
    if (!entries) return false;
    bool hit = false;
    for (CdioListNode_t* node = _cdio_list_begin(entries); node && !hit;
         node = _cdio_list_node_next(node)) {
      auto* entry = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
      if (!entry || comparable(entry->filename) != wanted) continue;
      // Only the last part may be a file and every earlier one must not be, so a file and a
      // directory of the same name are told apart.
      if (last != (entry->type == iso9660_stat_s::_STAT_FILE)) continue;
      found = DiscEntry{entry->lsn, entry->secsize, entry->filename};
      hit = true;
    }
    // The listing is freed on a hit and on a miss alike.
    iso9660_filelist_free(entries);
    if (!hit) return false;
    if (last) return true;
    dir += found.name + "/";
  }
  // Reached only when the path has no parts, such as "" or "/".
  return false;
}

// Serves one file's run of sectors; indices passed to read count from the file's first sector.
class DiscSectors final : public mism::RawSectors {
 public:
  DiscSectors(CdioHandle cdio, lsn_t first, uint32_t count)
      : m_cdio(std::move(cdio)), m_first(first), m_count(count) {}

  uint32_t count() const override { return m_count; }

  uint32_t read(uint32_t first, uint32_t n, unsigned char* out) override {
    if (first >= m_count) return 0;
    // Clamped to the run: with 10 sectors, read(8, 5) delivers 2.
    if (n > m_count - first) n = m_count - first;
    // Reused from call to call; holds 2336 bytes for each sector asked for.
    m_mode2.resize(size_t{n} * kMode2Bytes);
    uint32_t got = n;
    if (cdio_read_mode2_sectors(m_cdio.get(), m_mode2.data(), m_first + static_cast<lsn_t>(first),
                                true, n) != DRIVER_OP_SUCCESS) {
      // A bad sector fails the whole request: deliver the good ones before it.
      got = 0;
      // One sector at a time, stopping at the first that fails, so got counts the good sectors
      // before it and the caller sees a short read.
      while (got < n && cdio_read_mode2_sectors(m_cdio.get(), m_mode2.data() + got * kMode2Bytes,
                                                m_first + static_cast<lsn_t>(first + got), true,
                                                1) == DRIVER_OP_SUCCESS)
        ++got;
    }
    // out must hold 2352 bytes for each sector delivered.
    for (uint32_t i = 0; i < got; ++i)
      frame(m_first + static_cast<lsn_t>(first + i), i, out + i * kRawBytes);
    return got;
  }

 private:
  // Sync pattern and a Mode 2 header in front of what the drive read.
  void frame(lsn_t lsn, uint32_t index, unsigned char* out) const {
    static const unsigned char kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(out, kSync, sizeof kSync);
    // Logical sector 4500 gives 4650: minute 1, second 2, frame 0.
    unsigned address = static_cast<unsigned>(lsn) + kPregapSectors;
    out[12] = bcd(address / (60 * 75));
    out[13] = bcd(address / 75 % 60);
    out[14] = bcd(address % 75);
    // Mode 2.
    out[15] = 2;
    std::memcpy(out + 16, m_mode2.data() + size_t{index} * kMode2Bytes, kMode2Bytes);
  }

  CdioHandle m_cdio;
  lsn_t m_first;
  uint32_t m_count;
  std::vector<unsigned char> m_mode2;
};

}  // namespace

// For a mount point "/media/cd/" and a resolved path "/media/cd/MPEGAV/AVSEQ01.DAT", pathOnDisc
// becomes "/MPEGAV/AVSEQ01.DAT"; a disc mounted at "/" keeps the whole path.
bool findOnOpticalDisc(const std::string& path, const std::string& mountTable, DiscPlace& place) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return false;
  platform::MountEntry mount;
  if (!platform::findMountOf(platform::readMountTable(mountTable), resolved, mount)) return false;
  if ((mount.fsType != "iso9660" && mount.fsType != "udf") ||
      !platform::isOpticalDevice(mount.source))
    return false;
  std::string point = mount.mountPoint;
  while (point.size() > 1 && point.back() == '/') point.pop_back();
  place.device = mount.source;
  place.pathOnDisc =
      point == "/" ? std::string(resolved) : std::string(resolved).substr(point.size());
  return true;
}

bool needsRawRead(const std::string& path, const std::string& mountTable, DiscPlace& place) {
  if (!endsWithIgnoringCase(path, ".dat") && !endsWithIgnoringCase(path, ".mpg")) return false;
  if (!findOnOpticalDisc(path, mountTable, place)) return false;
  // O_NONBLOCK lets the open return at once where a device would otherwise wait.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;  // not there, or not ours to read: the host says so
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  unsigned char head[12];
  ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  // A read error or a file under 12 bytes long counts as a track the file system cannot give.
  if (got != static_cast<ssize_t>(sizeof head)) return true;
  bool riff = std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "CDXA", 4) == 0;
  // The pack start code 00 00 01 BA.
  bool pack = head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xBA;
  return !riff && !pack;
}

std::unique_ptr<mism::RawSectors> openDiscTrack(const std::string& device,
                                                const std::string& pathOnDisc, std::string& why) {
  // libcdio says only that it failed; the system says why.
  int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // The device is opened here only for errno, and closed again before libcdio opens it.
  if (fd < 0) {
    int error = errno;
    why = "the drive cannot be opened (" + std::string(std::strerror(error)) + ")";
    // Only a lack of rights gets the advice on groups.
    if (error == EACCES || error == EPERM)
      why +=
          "; your user needs the right to read it (on most systems: membership of the group "
          "\"cdrom\")";
    return nullptr;
  }
  ::close(fd);
  CdioHandle cdio(cdio_open(device.c_str(), DRIVER_UNKNOWN));
  if (!cdio) {
    why = "the drive or disc image cannot be opened for reading sectors";
    return nullptr;
  }
  DiscEntry entry;
  // Names are matched through comparable, so case and ";1" do not matter.
  if (!findOnDisc(cdio.get(), pathOnDisc, entry)) {
    why = "the disc's ISO 9660 file system does not list " + pathOnDisc +
          " (is the disc still in the drive?)";
    return nullptr;
  }
  if (entry.sectors == 0) {
    why = "the disc lists " + pathOnDisc + " as empty";
    return nullptr;
  }
  // A damaged or crafted directory must not make sector numbers wrap.
  if (entry.lsn < 0 || int64_t{entry.lsn} + entry.sectors > INT32_MAX) {
    why = "the disc lists " + pathOnDisc + " at sector " + std::to_string(entry.lsn) +
          ", which no disc has";
    return nullptr;
  }
  // The first sector is read at once, so an unreadable track fails here with its reason, not at
  // the reader's first read.
  auto sectors = std::make_unique<DiscSectors>(std::move(cdio), entry.lsn, entry.sectors);
  unsigned char first[kRawBytes];
  if (sectors->read(0, 1, first) != 1) {
    why =
        "sector " + std::to_string(entry.lsn) + " of the disc cannot be read as a Video CD sector";
    return nullptr;
  }
  return sectors;
}

bool openTrack(mism::SectorReader& reader, const std::string& path, const std::string& mountTable,
               std::string& why) {
  // Cleared first so that why stays empty when path is no disc track at all.
  why.clear();
  // An ordinary open is always tried first; the drive is read only when the file system cannot
  // give the track.
  if (reader.open(path.c_str())) return true;
  DiscPlace place;
  if (!needsRawRead(path, mountTable, place)) return false;
  std::string reason;
  if (reader.attach(openDiscTrack(place.device, place.pathOnDisc, reason))) return true;
  // reason is written only by openDiscTrack, so it is empty when attach refuses a track that did
  // open.
  why = "The Video CD track " + path + " cannot be read from " + place.device + ": " + reason + ".";
  return false;
}

}  // namespace brivane::vcd
