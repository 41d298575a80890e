// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures decoded ahead on a thread of their own reach the job whole, in
// order, across a rewind, and a job that stops early never waits forever.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "engine/OutputJob.h"
#include "tests/support/WaitFor.h"

namespace brivane {
namespace {

// Picture i is i+1 bytes of value i: a torn, reordered or reused buffer shows.
class CountingPictures : public OutputPictureSource {
 public:
  explicit CountingPictures(int total) : m_total(total) {}
  bool next(const uint8_t** data, uint32_t* size) override {
    ++asked;
    if (m_at >= m_total) return false;
    m_bytes.assign(static_cast<size_t>(m_at + 1), static_cast<uint8_t>(m_at));
    ++m_at;
    *data = m_bytes.data();
    *size = static_cast<uint32_t>(m_bytes.size());
    return true;
  }
  bool rewind() override {
    ++rewinds;
    m_at = 0;
    return rewindWorks;
  }
  int rewinds = 0;
  bool rewindWorks = true;
  std::atomic<int> asked{0};  // read by the test while the thread decodes

 private:
  int m_total;
  int m_at = 0;
  std::vector<uint8_t> m_bytes;
};

void expectPictures(OutputPictureSource& s, int count) {
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(s.next(&data, &size));
    ASSERT_EQ(size, uint32_t(i + 1));
    for (uint32_t k = 0; k < size; ++k) ASSERT_EQ(data[k], uint8_t(i));
  }
}

TEST(ReadAheadPictures, GivesTheSourcesPicturesInOrderThenItsEnd) {
  for (size_t depth : {size_t{1}, size_t{3}, size_t{64}}) {
    SCOPED_TRACE(depth);
    CountingPictures source(200);
    ReadAheadPictures ahead(source, depth);
    expectPictures(ahead, 200);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_FALSE(ahead.next(&data, &size));
    EXPECT_FALSE(ahead.next(&data, &size));  // the end stays the end
  }
}

TEST(ReadAheadPictures, RewindStartsAgainFromTheFirstPicture) {
  CountingPictures source(50);
  ReadAheadPictures ahead(source);
  expectPictures(ahead, 20);  // a pass may end before the source does
  ASSERT_TRUE(ahead.rewind());
  expectPictures(ahead, 50);
  EXPECT_EQ(source.rewinds, 1);

  // A source that cannot start again ends the pictures.
  source.rewindWorks = false;
  EXPECT_FALSE(ahead.rewind());
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  EXPECT_FALSE(ahead.next(&data, &size));
}

TEST(ReadAheadPictures, AJobStoppedEarlyEndsWhileTheThreadWaitsForRoom) {
  // Left on the heap if the end hangs, so that the stuck thread never
  // reaches freed memory while the test reports the failure.
  auto source = std::make_unique<CountingPictures>(1000);
  auto ahead = std::make_unique<ReadAheadPictures>(*source, 2);
  expectPictures(*ahead, 3);
  // One picture with the job, two ready: then the thread waits for room and
  // decodes no further.
  ASSERT_TRUE(test::waitUntil([&] { return source->asked >= 5; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // time to overrun, wrongly
  EXPECT_EQ(source->asked.load(), 5) << "decoded further ahead than asked";

  std::promise<void> ended;
  std::future<void> end = ended.get_future();
  std::thread stopper([stopping = ahead.release(), done = std::move(ended)]() mutable {
    delete stopping;
    done.set_value();
  });
  if (end.wait_for(test::kWaitDeadline) != std::future_status::ready) {
    stopper.detach();
    (void)source.release();
    FAIL() << "the job's end waits forever for the reading thread";
  }
  stopper.join();
}

}  // namespace
}  // namespace brivane
