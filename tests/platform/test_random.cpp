/*
 * Checks that fill_random fills a buffer to its last byte, gives different bytes on a second call
 * and accepts a null pointer with size zero.
 */
#include "platform/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace zelk::platform {
namespace {

bool all_zero(const unsigned char* bytes, std::size_t size) {
  return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

TEST(Random, FillsEveryByteEvenOfAnAskTheSystemAnswersInPieces) {
  // The system hands out at most 32 MiB less one byte a call.
  std::vector<unsigned char> large((32u << 20) + 32, 0);
  ASSERT_TRUE(fill_random(large.data(), large.size()));
  // The last 32 bytes begin at offset 33,554,432, past all that one call can give, so they stay
  // zero unless filling goes on.
  EXPECT_FALSE(all_zero(large.data(), 32));
  EXPECT_FALSE(all_zero(large.data() + large.size() - 32, 32));

  std::array<unsigned char, 32> a{}, b{};
  ASSERT_TRUE(fill_random(a.data(), a.size()));
  ASSERT_TRUE(fill_random(b.data(), b.size()));
  EXPECT_NE(a, b);
  EXPECT_TRUE(fill_random(nullptr, 0));
}

}  // namespace
}  // namespace zelk::platform
