// SPDX-License-Identifier: GPL-2.0-or-later
// The subpicture unit parser, its run-length decoder and the unit list.
#include "picture/SubpictureDecoder.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "picture/ColourConvert.h"

namespace brivane {

namespace {

uint32_t be16(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }

// Reads the run-length codes a nibble at a time.
class NibbleReader {
 public:
  NibbleReader(const uint8_t* bytes, size_t count, size_t byteOffset)
      : m_bytes(bytes), m_count(count), m_nibble(byteOffset * 2) {}
  bool next(uint32_t& value) {
    if (m_nibble / 2 >= m_count) return false;
    const uint8_t byte = m_bytes[m_nibble / 2];
    value = (m_nibble & 1) ? (byte & 0x0F) : (byte >> 4);
    ++m_nibble;
    return true;
  }
  void alignToByte() { m_nibble = (m_nibble + 1) & ~static_cast<size_t>(1); }

 private:
  const uint8_t* m_bytes;
  size_t m_count;
  size_t m_nibble;
};

// Decodes the rows of one field (every second row from firstRow).
bool decodeField(const uint8_t* bytes, size_t count, size_t offset, int32_t firstRow,
                 SubpictureUnit& unit) {
  NibbleReader reader(bytes, count, offset);
  const int32_t w = unit.width;
  for (int32_t row = firstRow; row < unit.height; row += 2) {
    uint8_t* line = unit.bitmap.data() + static_cast<size_t>(row) * static_cast<size_t>(w);
    int32_t x = 0;
    while (x < w) {
      uint32_t code, nibble;
      if (!reader.next(code)) return false;
      int nibbles = 1;
      // Longer codes announce themselves by leading zero bits.
      for (uint32_t limit : {4u, 16u, 64u}) {
        if (code >= limit) break;
        if (!reader.next(nibble)) return false;
        code = (code << 4) | nibble;
        ++nibbles;
      }
      int32_t run = static_cast<int32_t>(code >> 2);
      if (run == 0 || (nibbles == 4 && code < 256)) run = w - x;
      run = std::min(run, w - x);
      std::memset(line + x, static_cast<int>(code & 3), static_cast<size_t>(run));
      x += run;
    }
    reader.alignToByte();
  }
  return true;
}

// What the command sequences have said besides what they set in the unit.
struct ControlRead {
  bool haveStart = false;
  bool haveEnd = false;
  bool haveArea = false;
  bool haveOffsets = false;
  size_t topOffset = 0;  // where each field's run-length data starts
  size_t bottomOffset = 0;

  bool complete() const { return haveStart && haveEnd && haveArea && haveOffsets; }
};

enum class CommandStep { kNext, kSequenceEnd, kStop, kInvalid };

// The four nibbles of a colour or alpha command, pixel value 0 first.
void readPixelValues(const uint8_t* p, bool colours, SubpictureUnit& unit) {
  const uint8_t nibbles[4] = {static_cast<uint8_t>(p[1] & 0x0F), static_cast<uint8_t>(p[1] >> 4),
                              static_cast<uint8_t>(p[0] & 0x0F), static_cast<uint8_t>(p[0] >> 4)};
  for (int v = 0; v < 4; ++v) {
    if (colours)
      unit.colour[v] = nibbles[v];
    else
      unit.alpha[v] = static_cast<uint8_t>(nibbles[v] * 17);  // 0..15 onto 0..255
  }
}

// The display area's two corners, 12 bits each; false for a reversed area,
// which would give a negative size.
bool readArea(const uint8_t* p, SubpictureUnit& unit) {
  const int32_t x1 = static_cast<int32_t>((p[0] << 4) | (p[1] >> 4));
  const int32_t x2 = static_cast<int32_t>(((p[1] & 0x0F) << 8) | p[2]);
  const int32_t y1 = static_cast<int32_t>((p[3] << 4) | (p[4] >> 4));
  const int32_t y2 = static_cast<int32_t>(((p[4] & 0x0F) << 8) | p[5]);
  if (x2 < x1 || y2 < y1) return false;
  unit.x = x1;
  unit.y = y1;
  unit.width = x2 - x1 + 1;
  unit.height = y2 - y1 + 1;
  return true;
}

// Executes the command at pos (below n) and moves pos past it and its
// parameters. timeMs is when the command's sequence takes effect.
CommandStep runCommand(const uint8_t* b, size_t n, size_t& pos, int64_t timeMs,
                       SubpictureUnit& unit, ControlRead& read) {
  const uint8_t command = b[pos++];
  auto need = [&](size_t bytes) { return pos + bytes <= n; };
  switch (command) {
    case 0x00:  // forced display: nothing more is read
      return CommandStep::kStop;
    case 0x01:
      unit.startMs = timeMs;
      read.haveStart = true;
      return CommandStep::kNext;
    case 0x02:
      unit.endMs = timeMs;
      read.haveEnd = true;
      return CommandStep::kNext;
    case 0x03:
    case 0x04:
      if (!need(2)) return CommandStep::kInvalid;
      readPixelValues(b + pos, command == 0x03, unit);
      pos += 2;
      return CommandStep::kNext;
    case 0x05:
      if (!need(6) || !readArea(b + pos, unit)) return CommandStep::kInvalid;
      read.haveArea = true;
      pos += 6;
      return CommandStep::kNext;
    case 0x06:
      if (!need(4)) return CommandStep::kInvalid;
      read.topOffset = be16(b + pos);
      read.bottomOffset = be16(b + pos + 2);
      read.haveOffsets = true;
      pos += 4;
      return CommandStep::kNext;
    case 0x07:
      if (!need(3)) return CommandStep::kInvalid;
      pos += 3;
      return CommandStep::kNext;
    case 0xFF:
      return CommandStep::kSequenceEnd;
    default:  // unknown command: stop reading commands
      return CommandStep::kStop;
  }
}

// Follows the chain of command sequences from the control area until a
// sequence points at itself or a command stops the reading. False when the
// chain is invalid.
bool readControlSequences(const uint8_t* b, size_t n, size_t control, int64_t unitTimeMs,
                          SubpictureUnit& unit, ControlRead& read) {
  std::set<size_t> visited;
  for (size_t sequence = control;;) {
    if (!visited.insert(sequence).second) return false;  // looped back
    if (sequence + 4 > n) return false;
    const uint32_t delay = be16(b + sequence);
    const size_t next = be16(b + sequence + 2);
    if (next < control) return false;
    // Delays count units of 1024/90000 s.
    const int64_t delayMs = static_cast<int64_t>(delay * 0.011363636363636364 * 1000);
    size_t pos = sequence + 4;
    CommandStep step = CommandStep::kNext;
    while (step == CommandStep::kNext) {
      if (pos >= n) return false;
      step = runCommand(b, n, pos, unitTimeMs + delayMs, unit, read);
    }
    if (step == CommandStep::kInvalid) return false;
    if (step == CommandStep::kStop || next == sequence) return true;
    sequence = next;
  }
}

}  // namespace

SubpictureParse parseSubpictureUnit(const uint8_t* b, size_t n, int64_t unitTimeMs,
                                    SubpictureUnit& unit, int32_t frameWidth, int32_t frameHeight) {
  if (n < 4) return SubpictureParse::kInvalid;
  // The unit's own size says when it is complete: a control area split
  // between packets is then read whole rather than taken for a truncated one.
  const size_t size = be16(b);
  const size_t control = be16(b + 2);
  if (n < control || n < size) return SubpictureParse::kIncomplete;
  if (size < 4 || control < 4 || control >= size) return SubpictureParse::kInvalid;
  n = size;

  ControlRead read;
  if (!readControlSequences(b, n, control, unitTimeMs, unit, read) || !read.complete())
    return SubpictureParse::kInvalid;
  if (unit.x >= frameWidth || unit.y >= frameHeight || unit.width > frameWidth ||
      unit.height > frameHeight)
    return SubpictureParse::kInvalid;

  unit.bitmap.assign(static_cast<size_t>(unit.width) * static_cast<size_t>(unit.height), 0);
  if (!decodeField(b, n, read.topOffset, 0, unit) || !decodeField(b, n, read.bottomOffset, 1, unit))
    return SubpictureParse::kInvalid;
  return SubpictureParse::kComplete;
}

bool convertSubpictureUnit(SubpictureUnit& unit, const uint8_t palette[64]) {
  const int32_t w = unit.width, h = unit.height;
  int32_t top = h, bottom = -1, left = w, right = -1;
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* line = unit.bitmap.data() + static_cast<size_t>(r) * static_cast<size_t>(w);
    for (int32_t c = 0; c < w; ++c) {
      if (unit.alpha[line[c] & 3] == 0) continue;
      top = std::min(top, r);
      bottom = r;
      left = std::min(left, c);
      right = std::max(right, c);
    }
  }
  if (bottom < 0) {
    unit.bitmap.clear();
    return false;
  }
  // Even sizes for the 4:2:0 picture: a box as wide as the whole area loses
  // its last column, any other odd box grows by one, to the right where
  // there is room and to the left where there is not. Likewise for rows.
  auto makeEven = [](int32_t& first, int32_t& extent, int32_t whole) {
    if (extent == whole && (extent & 1)) --extent;
    if (extent & 1) {
      ++extent;
      if (first + extent > whole) --first;
    }
  };
  int32_t bw = right - left + 1, bh = bottom - top + 1;
  makeEven(left, bw, w);
  makeEven(top, bh, h);
  if (bw < 2 || bh < 2) {
    unit.bitmap.clear();
    return false;
  }

  auto picture = std::make_unique<FrameBuffer>();
  if (!picture->setFormat(bw, bh, kFormat444Alpha)) return false;
  const PlaneDescription p = picture->planes();
  for (int32_t r = 0; r < bh; ++r) {
    const uint8_t* line =
        unit.bitmap.data() + static_cast<size_t>(top + r) * static_cast<size_t>(w) + left;
    const size_t at = static_cast<size_t>(r) * static_cast<size_t>(bw);
    for (int32_t c = 0; c < bw; ++c) {
      const uint8_t v = line[c] & 3;
      const uint8_t* colour = palette + 4 * (unit.colour[v] & 15);
      p.alpha[at + c] = unit.alpha[v];
      p.y[at + c] = colour[1];
      p.cb[at + c] = colour[2];
      p.cr[at + c] = colour[3];
    }
  }
  unit.x += left;
  unit.y += top;
  unit.width = bw;
  unit.height = bh;
  unit.picture2048 = std::move(picture);
  unit.bitmap.clear();
  unit.bitmap.shrink_to_fit();
  return true;
}

void SubpictureDecoder::loadPalette(const uint8_t colours[64]) {
  std::memcpy(m_palette, colours, 64);
}

void SubpictureDecoder::setFrameSize(int32_t width, int32_t height) {
  m_frameWidth = width;
  m_frameHeight = height;
}

int SubpictureDecoder::addPacket(const uint8_t* payload, size_t length, int64_t timeMs) {
  if (timeMs != 0) {
    m_collected.clear();
    m_collecting = true;
    m_unitTimeMs = timeMs;
  } else if (!m_collecting) {
    return -1;
  }
  if (m_collected.size() + length >= kAssemblyBytes) {
    // Too big for any unit: give up on it.
    m_collected.clear();
    m_collecting = false;
    return -1;
  }
  m_collected.insert(m_collected.end(), payload, payload + length);

  SubpictureUnit unit;
  const SubpictureParse result = parseSubpictureUnit(
      m_collected.data(), m_collected.size(), m_unitTimeMs, unit, m_frameWidth, m_frameHeight);
  if (result == SubpictureParse::kIncomplete) return 0;
  m_collected.clear();
  m_collecting = false;
  if (result == SubpictureParse::kInvalid || !convertSubpictureUnit(unit, m_palette)) return -1;
  m_units.push_front(std::move(unit));
  if (m_units.size() > kMaxUnits) {
    m_units.pop_back();
    ++m_unitsPushedOut;
  }
  return 1;
}

void SubpictureDecoder::draw(FrameBuffer& frame, int64_t timeMs) {
  for (auto it = m_units.begin(); it != m_units.end();) {
    SubpictureUnit& unit = *it;
    if (timeMs < unit.startMs) {
      ++it;
      continue;
    }
    if (timeMs >= unit.endMs) {
      it = m_units.erase(it);
      continue;
    }
    if (!unit.picture4096) {
      auto picture = std::make_unique<FrameBuffer>();
      if (picture->setFormat(unit.width, unit.height, kFormat420Alpha) &&
          convertFrame(*picture, *unit.picture2048))
        unit.picture4096 = std::move(picture);
    }
    if (unit.picture4096) overlayFrame(frame, *unit.picture4096, unit.x, unit.y);
    ++it;
  }
}

void SubpictureDecoder::clear() {
  m_units.clear();
  m_collected.clear();
  m_collecting = false;
}

}  // namespace brivane
