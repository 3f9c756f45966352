/*
 * Checks with descriptors on /dev/null when a UniqueFd closes what it holds, by asking the system
 * about the bare number instead of the object. One case follows ownership through moves and reset,
 * the other through release, close and errno.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "posix/UniqueFd.h"

namespace kavro {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int openNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesOnceWhateverWayItIsLetGo) {
    int a = -1, b = -1, c = -1;
    {
        UniqueFd first(openNull());
        a = first.get();
        ASSERT_TRUE(isOpen(a));
        UniqueFd moved(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(moved.get(), a);

        UniqueFd other(openNull());
        b = other.get();
        other = std::move(moved);  // the one held before is closed, the moved one is kept
        EXPECT_FALSE(isOpen(b));
        EXPECT_TRUE(isOpen(a));

        // open gives the lowest free number, so c may get the one b just had; b has to be checked
        // before this line, or it could read as open again.
        c = openNull();
        other.reset(c);
        EXPECT_FALSE(isOpen(a));
        EXPECT_TRUE(isOpen(c));
    }
    EXPECT_FALSE(isOpen(c));
}

TEST(UniqueFd, ReleaseHandsOnAndCloseReportsAndErrnoIsKept) {
    int fd = -1;
    {
        UniqueFd owner(openNull());
        fd = owner.release();
        EXPECT_FALSE(owner.valid());
    }
    EXPECT_TRUE(isOpen(fd));

    UniqueFd owner(fd);
    EXPECT_EQ(owner.close(), 0);
    EXPECT_FALSE(isOpen(fd));
    EXPECT_EQ(owner.close(), 0);  // nothing held: nothing closed

    UniqueFd kept(openNull());
    errno = ENOSPC;
    kept.reset();
    EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
}  // namespace kavro
