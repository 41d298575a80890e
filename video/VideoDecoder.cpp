// SPDX-License-Identifier: GPL-2.0-or-later
// CVideoDecoder: set-up, random access with reference priming, display order, steps and range
// decoding.
#include "video/VideoDecoder.h"

#include <cstring>

#include "platform/UserMessages.h"
#include "video/Diagnostics.h"

namespace brivane {

using namespace video;

namespace {

constexpr int kSequenceHeaderCode = 0xB3;
// Anchors primed at most for one picture. A real stream reaches an I picture
// long before: a group of pictures holds a few dozen anchors at most.
constexpr int kMaxPrimedAnchors = 256;
constexpr int kSequenceEndCode = 0xB7;

constexpr double kFrameRates[16] = {
    0, 23.976023976, 24, 25, 29.97002997, 30, 50, 59.94005994, 60, 0, 0, 0, 0, 0, 0, 0};
constexpr double kPelAspect[16] = {0.0,    1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                   0.9375, 0.9815, 1.0255, 1.0695, 1.125,  1.1575, 1.2015, 1.0};

// B and D pictures are shown as soon as they are decoded; anchors wait for the next anchor.
bool shownAtOnce(int codingType) { return codingType == kPictureB || codingType == kPictureD; }

}  // namespace

CVideoDecoder::CVideoDecoder() {
  m_syntax.bits().setSource(&m_cursor);
  m_syntax.onPictureHeader = [this](const PictureHeader& pic, bool second) {
    onPictureHeader(pic, second);
  };
}

CVideoDecoder::~CVideoDecoder() { stop(); }

bool CVideoDecoder::seekPosition(int64_t pos) {
  m_hasHeldAnchor = false;
  // The pictures decoded before a seek are no references for those after
  // it: kept, the first anchor found would put the old one up for display.
  m_syntax.invalidateReferences();
  return m_cursor.seek(pos, true);
}

// ---------------------------------------------------------------------------
// Decoding pictures

void CVideoDecoder::onPictureHeader(const PictureHeader& pic, bool secondField) {
  int64_t pts = 0, packetTime = 0;
  m_cursor.takePictureTimes(pts, packetTime);
  {
    std::lock_guard<std::mutex> hold(m_infoLock);
    m_info.progressiveFrame = pic.progressiveFrame ? 1 : 0;
  }
  if (secondField) return;
  PictureInfo info;
  info.pts27MHz = pts;
  info.packetTime27MHz = packetTime;
  info.codingType = pic.codingType;
  info.progressiveFrame = pic.progressiveFrame;
  info.repeatFirstField = pic.repeatFirstField;
  info.structure = pic.structure;
  // Field pictures leave top_field_first 0: their order is which field comes first.
  info.topFieldFirst =
      pic.structure == kFramePicture ? pic.topFieldFirst : pic.structure == kTopField;
  if (pic.codingType == kPictureI || pic.codingType == kPictureP) {
    m_previousAnchor = m_lastAnchor;
    m_lastAnchor = info;
    m_lastDecoded = info;
    m_previousAnchorShown = m_lastShownAnchor;
    m_lastShownAnchor = false;
  } else {
    m_lastDecoded = info;
  }
  if (m_output.directWanted())
    m_syntax.setBTarget(
        shownAtOnce(info.codingType)
            ? m_output.directTargetFor(info, m_syntax.sequence().progressiveSequence)
            : nullptr);
}

Priming CVideoDecoder::primeReferences(int type, int64_t pos, Decode how) {
  // Priming recurses, anchor by anchor, back to an I picture. On damaged
  // data the chain may have no end, or a search may lead back onto the
  // picture being primed for: priming only ever moves backward, and gives
  // up as for a missing anchor past kMaxPrimedAnchors.
  if (m_primingDepth >= kMaxPrimedAnchors) return Priming::MissingReference;
  struct Nesting {
    CVideoDecoder& d;
    const int64_t outerLimit;
    Nesting(CVideoDecoder& decoder, int64_t limit) : d(decoder), outerLimit(decoder.m_primeLimit) {
      ++d.m_primingDepth;
      d.m_primeLimit = limit;
    }
    ~Nesting() {
      --d.m_primingDepth;
      d.m_primeLimit = outerLimit;
    }
  } nesting(*this, pos);
  auto primeAnchor = [&](int64_t before, int64_t& found) {
    if (!moveToByte(before)) return false;
    if (!findPicture(kAnchorBefore)) return false;
    found = bytePosition();
    return found < before;
  };
  int64_t nearer = 0, farther = 0;
  if (type == kPictureI && has(how, Decode::PrimeBeforeI)) {
    // The anchor before an I picture serves the B pictures after it; at
    // the start of the data there is none, which costs the I nothing.
    if (primeAnchor(pos, nearer)) decodePicture(Decode::Primed);
  } else if (type == kPictureP) {
    if (!primeAnchor(pos, nearer) || decodePicture(Decode::Primed) != Priming::Complete)
      return Priming::MissingReference;
  } else if (type == kPictureB) {
    // The farther anchor first (which primes its own), then the nearer one.
    if (!primeAnchor(pos, nearer) || !primeAnchor(nearer, farther))
      return Priming::MissingReference;
    Priming result = decodePicture(Decode::Primed);
    if (!moveToByte(nearer)) return Priming::MissingReference;
    decodePicture(Decode::NoSearch);
    return result;
  }
  return Priming::Complete;
}

Priming CVideoDecoder::decodePicture(Decode how) {
  Priming result = Priming::Complete;
  if (!has(how, Decode::NoSearch)) {
    int type = 0;
    if (findPicture(kAnyPicture, type)) {
      const int64_t pos = bytePosition();
      // An anchor being primed lies before the picture it is primed for.
      if (m_primingDepth > 0 && pos >= m_primeLimit) return Priming::MissingReference;
      result = primeReferences(type, pos, how);
      moveToByte(pos);
    }
  }
  const bool windowRunsOn = has(how, Decode::WindowRunsOn);
  if (!windowRunsOn) m_cursor.restartWindow();
  // Where getFrame's range check finds the picture.
  m_lastPicturePos = windowRunsOn ? m_cursor.windowPosition() : bytePosition();
  m_pictureDecoded = false;
  if (m_syntax.nextPictureHeader() != VideoSyntax::Header::Picture) {
    m_cursor.setEndOfData(true);
    return result;
  }
  int type = m_syntax.picture().codingType;
  m_pictureDecoded = true;
  holdAnchorAcrossSizeChange();
  if (m_syntax.decodePicture()) {
    m_sliceFaults += static_cast<uint64_t>(m_syntax.sliceFaults());
    if (type == kPictureB && m_syntax.missingReference()) result = Priming::MissingReference;
  }
  if (!windowRunsOn) m_cursor.resyncAfterPicture();
  return result;
}
void CVideoDecoder::holdAnchorAcrossSizeChange() {
  const SequenceHeader& seq = m_syntax.sequence();
  const PictureStore& newest = m_syntax.store(VideoSyntax::kBackward);
  if (seq.codedWidth() == newest.width() && seq.codedHeight() == newest.height()) return;
  if (!m_syntax.valid(VideoSyntax::kBackward)) return;
  // The stores take the new size before this picture is decoded; the
  // newest anchor of the old size would be lost unshown. An anchor header
  // has already made it the previous anchor.
  const int type = m_syntax.picture().codingType;
  const bool anchor = type == kPictureI || type == kPictureP;
  if (anchor ? m_previousAnchorShown : m_lastShownAnchor) return;
  if (!m_heldAnchor.resize(newest.width(), newest.height())) return;
  std::memcpy(m_heldAnchor.data(), newest.data(), newest.sizeBytes());
  m_heldAnchorInfo = anchor ? m_previousAnchor : m_lastAnchor;
  m_hasHeldAnchor = true;
  if (!anchor) m_lastShownAnchor = true;
}

bool CVideoDecoder::decodeNext(Step how) {
  const bool keyOnly = has(how, Step::KeyOnly);
  const Search wanted =
      (keyOnly ? Search::I : Search::AnyType) | Search::PairFields | Search::ReadExtension;
  // Priming skipped for key pictures: an I picture needs no reference.
  const Decode primed = keyOnly ? Decode::PrimeBeforeI | Decode::NoSearch : Decode::PrimeBeforeI;
  auto decodeRetrying = [&] {
    Priming r = decodePicture(primed);
    while (r == Priming::MissingReference && !m_cursor.endOfData() && !has(how, Step::NoRetry))
      r = decodePicture(Decode::PrimeBeforeI);
  };
  m_cursor.setEndOfData(false);
  if (has(how, Step::Forward)) {
    if (m_sequential && !keyOnly) {
      // Sequential playback lets the window read on from where the last
      // picture ended, so the sequence and group headers in between are parsed.
      decodePicture(Decode::NoSearch);
    } else {
      if (!findPicture(wanted)) return false;
      if (m_sequential) {
        decodePicture(Decode::NoSearch);
      } else {
        m_sequential = true;
        decodeRetrying();
      }
    }
  } else {
    // Two backward scans: the picture in hand, then the one before it.
    if (!findPicture(wanted | Search::Backward)) return false;
    if (!findPicture(wanted | Search::Backward)) return false;
    m_sequential = false;
    m_syntax.invalidateReferences();
    m_hasHeldAnchor = false;
    decodeRetrying();
  }
  bool decoded = m_pictureDecoded;
  if (keyOnly) {
    // Move on past the picture shown: to the next anchor, one byte into it,
    // then to the next picture start of any type.
    if (findPicture(Search::I | Search::P | Search::PairFields | Search::ReadExtension)) {
      moveToByte(bytePosition() + 1);
      findPicture(kAnyPicture);
    }
    m_sequential = false;
  }
  return decoded;
}

bool CVideoDecoder::displayPicture(Display& d) {
  if (m_hasHeldAnchor) {
    // The last picture of the sequence before a size change comes first.
    m_hasHeldAnchor = false;
    d.store = &m_heldAnchor;
    d.info = m_heldAnchorInfo;
    return true;
  }
  if (shownAtOnce(m_lastDecoded.codingType) && m_syntax.decodedIntoBTarget()) {
    // Already in the frame getFrame hands out; nothing to show elsewhere.
    if (!m_output.directWanted() || !m_syntax.bTargetValid()) return false;
    d.store = nullptr;
    d.info = m_lastDecoded;
    return true;
  }
  if (shownAtOnce(m_lastDecoded.codingType)) {
    if (!m_syntax.valid(VideoSyntax::kAuxiliary)) return false;
    d.store = &m_syntax.store(VideoSyntax::kAuxiliary);
    d.info = m_lastDecoded;
    return true;
  }
  if (!m_syntax.valid(VideoSyntax::kForward)) return false;
  d.store = &m_syntax.store(VideoSyntax::kForward);
  d.info = m_previousAnchor;
  return true;
}

bool CVideoDecoder::decodeDisplayable(Step how, Display& d) {
  const bool forward = has(how, Step::Forward);
  // At the start of the data the first anchor has nothing before it to
  // show, and B pictures of an open group have no forward reference: go on
  // until a picture is ready for display.
  for (int guard = 0; guard < 1000; ++guard) {
    if (!decodeNext(how)) break;
    if (has(how, Step::KeyOnly) && m_lastDecoded.codingType != kPictureD) {
      // A key step shows the I picture it decoded.
      if (!m_syntax.valid(VideoSyntax::kBackward)) return false;
      d.store = &m_syntax.store(VideoSyntax::kBackward);
      d.info = m_lastAnchor;
      return true;
    }
    if (displayPicture(d)) return true;
    // Backward steps do not wander further back.
    if (m_cursor.endOfData() || !forward) return false;
  }
  // The end of the data still owes the newest anchor.
  return forward && flushLastAnchor(d);
}

bool CVideoDecoder::flushLastAnchor(Display& d) {
  if (m_lastShownAnchor || !m_syntax.valid(VideoSyntax::kBackward)) return false;
  m_lastShownAnchor = true;
  d.store = &m_syntax.store(VideoSyntax::kBackward);
  d.info = m_lastAnchor;
  return true;
}

bool CVideoDecoder::step(Step how, const PictureStore*& picture) {
  picture = nullptr;
  Display d;
  if (!decodeDisplayable(how, d)) return false;
  // Keep a copy: a backward step that finds nothing earlier shows it again,
  // though its decoding attempt has overwritten the stores.
  if (m_shown.resize(d.store->width(), d.store->height()))
    std::memcpy(m_shown.data(), d.store->data(), d.store->sizeBytes());
  picture = &m_shown;
  m_hasShown = true;
  return true;
}

bool CVideoDecoder::stepForward(const PictureStore*& p) { return step(Step::Forward, p); }
bool CVideoDecoder::stepKeyForward(const PictureStore*& p) {
  return step(Step::Forward | Step::KeyOnly, p);
}

bool CVideoDecoder::stepBackFrom(Step how, const PictureStore*& p) {
  int64_t here = bytePosition();
  if (step(how, p)) return true;
  // Nothing before the first picture: stay and show it again.
  moveToByte(here);
  m_sequential = false;
  p = m_hasShown ? &m_shown : nullptr;
  return m_hasShown;
}

bool CVideoDecoder::stepBack(const PictureStore*& p) { return stepBackFrom(Step::Backward, p); }
bool CVideoDecoder::stepKeyBack(const PictureStore*& p) {
  return stepBackFrom(Step::Backward | Step::KeyOnly, p);
}

// ---------------------------------------------------------------------------
// Set-up

void CVideoDecoder::setTiming() {
  const SequenceHeader& seq = m_syntax.sequence();
  double frameRate = kFrameRates[seq.frameRateCode & 15];
  if (frameRate <= 0) {
    // A reserved code would make the period infinite; 25 fps is the common case.
    diagnostic(DiagStream::Err, "frame_rate_code %d is reserved; assuming 25 frames per second\n",
               seq.frameRateCode);
    frameRate = 25.0;
  }
  m_framePeriod = 1.0 / frameRate;
  m_output.setFramePeriod(m_framePeriod);
  if (m_cursor.source()->programStreamKind() == 1) {
    switch (seq.aspectRatioInformation) {
      case 2:
        m_displayRatio = 0.75;
        break;
      case 3:
        m_displayRatio = 0.5625;
        break;
      case 4:
        m_displayRatio = 0.45248868778280543;
        break;
      default:
        m_displayRatio = 1.0;
        break;
    }
  } else {
    int w = seq.codedWidth();
    m_displayRatio = w ? seq.codedHeight() * kPelAspect[seq.aspectRatioInformation & 15] / w : 1.0;
  }
}

void CVideoDecoder::detectFilm() {
  m_filmDetected = false;
  m_cursor.seek(m_cursor.source()->length() / 2, false);
  m_cursor.restartWindow();
  const SequenceHeader& seq = m_syntax.sequence();
  for (int i = 0; i < 10; ++i) {
    if (m_syntax.nextPictureHeader(true) != VideoSyntax::Header::Picture) break;
    const PictureHeader& pic = m_syntax.picture();
    if (pic.structure != kFramePicture || seq.frameRateCode != 4) break;
    if (pic.repeatFirstField) {
      m_filmDetected = true;
      break;
    }
  }
}

bool CVideoDecoder::readFirstSequence() {
  m_cursor.seek(0, true);
  m_cursor.source()->resetTimeline();
  for (;;) {
    if (m_cursor.skipPastStartCode() != VideoByteCursor::Scan::Found) return false;
    const int code = m_cursor.readByte();
    if (code < 0 || code == kSequenceEndCode) return false;
    if (code == kSequenceHeaderCode) break;
  }
  moveToByte(bytePosition() - 4);
  m_cursor.restartWindow();
  return m_syntax.nextPictureHeader(true) == VideoSyntax::Header::Picture;
}

void CVideoDecoder::describeStream() {
  const SequenceHeader& seq = m_syntax.sequence();
  VideoInfo info;
  info.codedWidth = seq.codedWidth();
  info.codedHeight = seq.codedHeight();
  info.aspectRatioInformation = seq.aspectRatioInformation;
  info.progressiveSequence = seq.progressiveSequence;
  info.progressiveFrame = m_syntax.picture().progressiveFrame;
  info.bitRateValue = seq.bitRateValue;
  info.frameRateCode = seq.frameRateCode;

  detectFilm();
  info.outputFrameRateCode = m_filmDetected ? 1 : seq.frameRateCode;
  info.mpeg2 = static_cast<int32_t>(m_cursor.source()->programStreamKind());
  {
    std::lock_guard<std::mutex> hold(m_infoLock);
    m_info = info;
  }
  setTiming();
}

VideoInfo CVideoDecoder::getInfo() const {
  std::lock_guard<std::mutex> hold(m_infoLock);
  return m_info;
}

bool CVideoDecoder::init(const VideoDecoderParams& params) {
  stop();
  m_programDir = params.programDir;
  if (!m_fixedTransform) {
    if (!m_idct.loadAll(m_programDir)) return false;  // the host has told the user
  }
  m_subId = params.subpictureStreamId;
  m_colours = params.subpictureColours;
  std::unique_ptr<VideoPacketSource> source;
  if (params.elementaryStream) {
    source = std::make_unique<ElementaryStreamSource>();
  } else {
    source = std::make_unique<ProgramStreamSource>();
  }
  m_cursor.open(
      std::move(source), params.source,
      CursorStreams{params.videoStreamId, params.subpictureStreamId, params.subpictureSubStreamId});
  m_syntax = VideoSyntax{};
  m_syntax.bits().setSource(&m_cursor);
  m_syntax.onPictureHeader = [this](const PictureHeader& pic, bool second) {
    onPictureHeader(pic, second);
  };
  m_sliceFaults = 0;
  m_hasShown = false;

  if (!readFirstSequence()) return false;
  const SequenceHeader& seq = m_syntax.sequence();
  if (seq.chromaFormat != kChroma420) {
    const char* name = seq.chromaFormat == kChroma422   ? "4:2:2"
                       : seq.chromaFormat == kChroma444 ? "4:4:4"
                                                        : "reserved";
    platform::userMessages().warning(
        std::string("This movie's video uses ") + name +
        " chroma sampling; only 4:2:0 video (DVD, Video CD, SVCD) can be shown.");
    return false;
  }
  if (!m_syntax.sizeStores()) return false;
  if (auto* es = dynamic_cast<ElementaryStreamSource*>(m_cursor.source()))
    es->setKind(seq.mpeg2 ? 1 : 0);
  describeStream();

  m_cursor.seek(0, true);
  m_syntax.bits().reset();
  m_syntax.invalidateReferences();
  m_sequential = false;
  m_cursor.setEndOfData(false);
  m_lastDecoded = m_lastAnchor = m_previousAnchor = PictureInfo{};
  return true;
}

bool CVideoDecoder::beginTransform(int32_t idctIndex) {
  if (m_fixedTransform) {
    m_syntax.setIdct(m_fixedTransform);
    return true;
  }
  m_idct.selectByIndex(idctIndex);
  if (!m_idct.transformFunction()) return false;
  m_syntax.setIdct(m_idct.transformFunction());
  m_idct.begin();
  m_idctBegun = true;
  return true;
}

void CVideoDecoder::prepareRange(int64_t rangeStart) {
  m_cursor.beginRangePreparation();
  m_cursor.seek(rangeStart, true);
  int64_t first = rangeStart;
  if (findPicture(kAnyPicture)) {
    first = bytePosition();
    // Decode what precedes the range's first picture, with its references,
    // so that the range starts with complete pictures. The backward step
    // counts the picture it stands in as the current one: stand inside the first.
    m_syntax.invalidateReferences();
    moveToByte(first + 4);
    decodeNext(Step::Backward | Step::NoRetry);
    m_lastAnchor.pts27MHz = m_lastAnchor.packetTime27MHz = 0;
    m_previousAnchor.pts27MHz = m_previousAnchor.packetTime27MHz = 0;
    m_cursor.dropHandPts();
  }
  m_cursor.endRangePreparation(first);
}

bool CVideoDecoder::start(const VideoStartParams& params) {
  m_output.releaseFrames();
  m_sequential = false;
  m_output.setPool(params.pool);
  if (!beginTransform(params.idctIndex)) return false;
  int code = m_syntax.sequence().frameRateCode;
  m_output.restart(params.film && (code == 4 || code == 5));
  m_lastDecoded = m_lastAnchor = m_previousAnchor = PictureInfo{};
  m_rangeMode = false;
  m_cursor.setEndOfData(false);
  m_lastShownAnchor = m_previousAnchorShown = true;
  m_hasHeldAnchor = false;
  // Before any subpicture is converted, the range start's among them.
  if (m_subId >= 0 && m_colours) m_subpictures.loadPalette(m_colours);
  m_subpictures.setFrameSize(m_info.codedWidth, m_info.codedHeight);
  if (params.rangeDecoding) {
    prepareRange(params.rangeStart);
    m_rangeMode = true;
    m_sequential = true;
    m_syntax.bits().reset();
    m_cursor.restartWindow();
    m_rangeEnd =
        params.rangeEnd > params.rangeStart ? params.rangeEnd : m_cursor.source()->length();
    m_lastPicturePos = params.rangeStart;
  }
  return true;
}

void CVideoDecoder::stop() {
  m_output.releaseFrames();
  if (m_subId >= 0) m_subpictures.clear();
  if (m_idctBegun) {
    m_idct.end();
    m_idctBegun = false;
  }
}

// ---------------------------------------------------------------------------
// Output frames

bool CVideoDecoder::decodeInRange(Display& d) {
  // Sequentially, up to the first picture that starts at or after the range end.
  for (int guard = 0; guard < 1000; ++guard) {
    decodePicture(Decode::PrimeBeforeI | Decode::NoSearch | Decode::WindowRunsOn);
    if (!m_pictureDecoded) break;
    if (displayPicture(d)) return true;
    if (m_lastPicturePos >= m_rangeEnd) break;
  }
  return flushLastAnchor(d);
}

bool CVideoDecoder::getFrame(FrameBuffer*& frame) {
  frame = nullptr;
  if (m_rangeMode && m_lastPicturePos >= m_rangeEnd) return false;
  if (!m_output.takeFrames()) return false;
  if (m_output.takePending(frame)) return true;

  // B pictures shown whole are decoded straight into the frame handed out
  // when it has the decoder's own layout.
  m_output.beginDirect();
  struct DirectOff {
    CVideoDecoder& self;
    ~DirectOff() {
      self.m_output.endDirect();
      self.m_syntax.setBTarget(nullptr);
    }
  } directOff{*this};

  Display d;
  if (!(m_rangeMode ? decodeInRange(d) : decodeDisplayable(Step::Forward, d))) return false;
  frame = m_output.output(d, m_syntax.sequence().progressiveSequence);
  if (m_subId >= 0) m_subpictures.draw(*frame, SubpictureDecoder::msFromPts(frame->pts27MHz));
  return true;
}

}  // namespace brivane
