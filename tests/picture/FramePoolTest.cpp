// SPDX-License-Identifier: GPL-2.0-or-later
// Frame buffer sizes and layout, reference counts and the pool's blocking take.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "picture/FrameBuffer.h"
#include "picture/FramePool.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;

TEST(FrameBufferTest, SizesAndLineValuesPerFormat) {
  struct Case {
    int32_t width, height, format;
    size_t bytes;
    int32_t line;
  } cases[] = {
      {720, 576, kFormat420, 622080, 1440},
      {720, 576, kFormat420Alpha, 1036800, 1440},
      {720, 576, kFormatRgb32, 720 * 576 * 4, 2880},
      {720, 576, kFormatYuy2, 720 * 576 * 2, 1440},
      {720, 576, kFormat422, 720 * 576 * 2, 720},
      {720, 576, kFormat444, 720 * 576 * 3, 720},
      {720, 576, kFormat444Alpha, 720 * 576 * 4, 720},
      {7, 5, kFormat422, (7 + 6) * 5, 7},
      // Odd sizes: every plane fits (Y alone is 35 bytes).
      {7, 5, kFormat420, 35 + 2 * 3 * 2, 14},
      {7, 5, kFormat420Alpha, 70 + 2 * 3 * 2, 14},
      {720, 576, 3, 0, 0},
      {0, 576, kFormat420, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameBuffer::bufferSize(c.width, c.height, c.format), c.bytes)
        << c.width << "x" << c.height << " format " << c.format;
    EXPECT_EQ(FrameBuffer::lineValue(c.width, c.format), c.line) << "format " << c.format;
  }
}

TEST(FrameBufferTest, PlanesFollowEachOtherCrBeforeCb) {
  FrameBuffer frame;
  ASSERT_TRUE(frame.setFormat(720, 576, kFormat420Alpha));
  const PlaneDescription p = frame.planes();
  EXPECT_EQ(p.y, frame.data());
  EXPECT_EQ(p.cr, frame.data() + 720 * 576);
  EXPECT_EQ(p.cb, p.cr + 360 * 288);
  EXPECT_EQ(p.alpha, p.cb + 360 * 288);
  EXPECT_EQ(p.chromaWidth, 360);
  EXPECT_EQ(p.chromaHeight, 288);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.data()) % 16, 0u);

  ASSERT_TRUE(frame.setFormat(64, 32, kFormat422));
  const PlaneDescription q = frame.planes();
  EXPECT_EQ(q.alpha, nullptr);
  EXPECT_EQ(q.cb, q.cr + 32 * 32);
  EXPECT_EQ(q.chromaHeight, 32);
}

TEST(FrameBufferTest, BufferOnlyGrows) {
  FrameBuffer frame;
  ASSERT_TRUE(frame.setFormat(720, 576, kFormat420));
  const uint8_t* first = frame.data();
  const size_t capacity = frame.capacity();
  EXPECT_GE(capacity, 622080u + 32u);
  ASSERT_TRUE(frame.setFormat(352, 288, kFormat420));
  EXPECT_EQ(frame.data(), first) << "a smaller picture reuses the buffer";
  EXPECT_EQ(frame.capacity(), capacity);
  ASSERT_TRUE(frame.setFormat(720, 576, kFormat444Alpha));
  EXPECT_GE(frame.capacity(), 720u * 576u * 4u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.data()) % 16, 0u);
  EXPECT_FALSE(frame.setFormat(720, 576, 3)) << "unknown format";
}

TEST(FramePoolTest, TakeBlocksUntilAFrameIsReleasedAndHandsOutOldestFirst) {
  FramePool pool(720, 576, kFormat420, 3);
  FrameBuffer* a = pool.take();
  FrameBuffer* b = pool.take();
  FrameBuffer* c = pool.take();
  EXPECT_EQ(a->refCount(), 1);
  EXPECT_EQ(a->sizeBytes(), 622080u);
  EXPECT_EQ(pool.freeCount(), 0);

  std::atomic<FrameBuffer*> fourth{nullptr};
  std::thread taker([&] { fourth = pool.take(); });
  // The taker must not get a frame: these pauses give it the chance to take
  // one wrongly, and a slow machine only makes them less likely to see it.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(fourth.load(), nullptr) << "the fourth take waits";

  b->addRef();  // held twice: one release does not free it
  b->release();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(fourth.load(), nullptr);
  b->release();
  taker.join();
  EXPECT_EQ(fourth.load(), b);

  // Released in the order c, a: handed out again in that order.
  c->release();
  a->release();
  EXPECT_EQ(pool.take(), c);
  EXPECT_EQ(pool.take(), a);
  EXPECT_EQ(pool.tryTake(10ms), nullptr);

  // Releasing an unreferenced frame changes nothing.
  FrameBuffer loose;
  loose.release();
  EXPECT_EQ(loose.refCount(), 0);
}

TEST(FramePoolTest, ManyThreadsReleasingNeverLoseAFrame) {
  FramePool pool(16, 16, kFormat420, 3);
  std::thread producers[2];
  for (auto& t : producers)
    t = std::thread([&] {
      for (int i = 0; i < 2000; ++i) {
        FrameBuffer* f = pool.take();
        f->addRef();
        std::thread([f] { f->release(); }).detach();
        f->release();
      }
    });
  for (auto& t : producers) t.join();
  for (int i = 0; i < 3; ++i) EXPECT_NE(pool.tryTake(2s), nullptr);
}

}  // namespace
}  // namespace brivane
