/*
 * Follows real descriptors on /dev/null through moves, release and close, asking the kernel after
 * each step whether the number is still open. Those checks rely on nothing else opening a file in
 * between, because a freed number can be handed out again.
 */
#include "base/unique_fd.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace zelk {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

UniqueFd open_null() { return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

TEST(UniqueFd, ClosesOnceWhatItStillOwns) {
  int raw = -1;
  {
    UniqueFd first = open_null();
    ASSERT_TRUE(first);
    raw = first.get();
    UniqueFd second(std::move(first));
    // The moved-from object is read on purpose: it must be empty, or both destructors would close
    // the same number.
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), raw);
    EXPECT_TRUE(is_open(raw));
  }
  EXPECT_FALSE(is_open(raw));

  // Taking another's descriptor closes the one held before.
  UniqueFd held = open_null();
  const int before = held.get();
  UniqueFd other = open_null();
  const int taken = other.get();
  held = std::move(other);
  EXPECT_FALSE(is_open(before));
  EXPECT_EQ(held.get(), taken);

  // Released, it is the caller's to close.
  const int released = held.release();
  EXPECT_FALSE(held);
  EXPECT_TRUE(is_open(released));
  // Wrapped again so that the released descriptor gets closed.
  UniqueFd again(released);
  EXPECT_EQ(again.close(), 0);
  EXPECT_FALSE(again);
  EXPECT_FALSE(is_open(released));
  // Closing an empty object does nothing and reports success.
  EXPECT_EQ(again.close(), 0);
}

}  // namespace
}  // namespace zelk
