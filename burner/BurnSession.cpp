// SPDX-License-Identifier: GPL-2.0-or-later
// The library's project state.
#include "burner/BurnSession.h"

#include <cstring>

#include "burner/CdAudio.h"

namespace brivane::burner {

// The function-local static is built on the first call, and C++ makes that first construction
// thread-safe. Every caller then shares this one session.
BurnSession& BurnSession::instance() {
  static BurnSession session;
  return session;
}

FoxBurnOptions BurnSession::defaultOptions() {
  FoxBurnOptions o;
  // Zeroing the whole struct first terminates every text field and sets each option not named
  // below to zero.
  std::memset(&o, 0, sizeof o);
  std::strcpy(o.applicationName, "Brivane");
  o.cdText = 1;
  o.burnProof = 1;
  o.discMinutes = kDefaultDiscMinutes;
  return o;
}

void BurnSession::reset() {
  std::lock_guard<std::mutex> g(m_lock);
  m_files.clear();
  m_options = defaultOptions();
}

FoxBurnOptions BurnSession::options() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_options;
}

void BurnSession::setOptions(const FoxBurnOptions& options) {
  std::lock_guard<std::mutex> g(m_lock);
  m_options = options;
  // Texts from outside may lack their terminator.
  m_options.applicationName[sizeof m_options.applicationName - 1] = 0;
  m_options.discTitle[sizeof m_options.discTitle - 1] = 0;
  // A minute count outside 1..100 falls back to kDefaultDiscMinutes, so 0 or 120 become 80.
  if (m_options.discMinutes <= 0 || m_options.discMinutes > 100)
    m_options.discMinutes = kDefaultDiscMinutes;
}

void BurnSession::addFile(const std::string& path) {
  std::lock_guard<std::mutex> g(m_lock);
  m_files.push_back(path);
}

void BurnSession::clear() {
  std::lock_guard<std::mutex> g(m_lock);
  m_files.clear();
}

std::vector<std::string> BurnSession::files() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_files;
}

void BurnSession::setProgressCallback(FoxDecoderProgressCallback callback, void* user) {
  std::lock_guard<std::mutex> g(m_lock);
  m_progress = callback;
  m_progressUser = user;
}

void BurnSession::setDoneCallback(FoxDecodeDoneCallback callback, void* user) {
  std::lock_guard<std::mutex> g(m_lock);
  m_done = callback;
  m_doneUser = user;
}

// The callback and user pointers are copied under the lock into the lambdas. The job later calls
// them without the lock, and a setProgressCallback made after this call does not reach a job that
// has already started.
DiscProgress BurnSession::progressForJob() {
  std::lock_guard<std::mutex> g(m_lock);
  DiscProgress p;
  if (auto cb = m_progress) {
    void* user = m_progressUser;
    p.decoding = [cb, user](size_t file, size_t files, double percent) {
      cb(percent, static_cast<int32_t>(file), static_cast<int32_t>(files), user);
    };
  }
  if (auto cb = m_done) {
    void* user = m_doneUser;
    p.fileDone = [cb, user](const std::string& path, const std::string& error) {
      // An empty error becomes flag 0 and any other error becomes flag 1. The c_str pointers are
      // valid only for the duration of the call.
      cb(path.c_str(), error.c_str(), error.empty() ? 0 : 1, user);
    };
  }
  return p;
}

AudioPreview& BurnSession::preview() {
  std::lock_guard<std::mutex> g(m_lock);
  // The preview is created lazily on first use, under the lock. The reference returned stays valid
  // as long as the session lives.
  if (!m_preview) {
    m_preview = std::make_unique<AudioPreview>();
    // Only failures are forwarded. The handler reads m_done afresh each time, so it always uses
    // the callback that is current, and it takes m_lock itself.
    m_preview->setDone([this](const std::string& path, const std::string& error) {
      if (error.empty()) return;
      FoxDecodeDoneCallback cb;
      void* user;
      {
        std::lock_guard<std::mutex> g(m_lock);
        cb = m_done;
        user = m_doneUser;
      }
      // The call is made after the lock is released, so a callback that re-enters the session does
      // not block on the non-recursive mutex.
      if (cb) cb(path.c_str(), error.c_str(), 1, user);
    });
  }
  return *m_preview;
}

}  // namespace brivane::burner
