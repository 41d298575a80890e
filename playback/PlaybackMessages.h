// SPDX-License-Identifier: GPL-2.0-or-later
// What the playback threads have to tell the user. They never show a box
// themselves: they queue the text here and the front end shows it on its
// own thread (the program with windows from its timer, the command line on
// stderr).
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace brivane::playback {

struct PlaybackMessage {
  bool warning = true;  // else information
  std::string text;
};

class PlaybackMessages {
 public:
  void add(bool warning, std::string text) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_messages.push_back({warning, std::move(text)});
  }
  // Everything queued so far, oldest first; the queue is empty afterwards.
  std::vector<PlaybackMessage> take() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<PlaybackMessage> out;
    out.swap(m_messages);
    return out;
  }

 private:
  std::mutex m_lock;
  std::vector<PlaybackMessage> m_messages;
};

}  // namespace brivane::playback
