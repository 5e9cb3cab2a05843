// Opening by path: regular files only, without blocking on a FIFO, a link refused on request.
#include "platform/FileWrite.h"

#include "tests/support/HangGuard.h"
#include "tests/support/TempFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

TEST(OpenRegularFileTest, OpensOnlyRegularFilesAndNeverBlocks)
{
    const Ostrolux::Test::VHangGuard guard;
    Ostrolux::Test::VTempFolder folder;
    folder.WriteFile("file", "x");
    // A FIFO with neither reader nor writer, so a plain blocking open of it would wait.
    ASSERT_EQ(mkfifo(folder.PathOf("pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("file", folder.PathOf("link").c_str()), 0);
    ASSERT_EQ(symlink("pipe", folder.PathOf("link to pipe").c_str()), 0);
    // A link to a name that does not exist, used to check that O_CREAT does not create its target
    // through it.
    ASSERT_EQ(symlink("nowhere", folder.PathOf("dangling").c_str()), 0);
    struct
    {
        std::string Path;
        int Flags;
        int Error; // 0: opens
    } cases[] = {
        {folder.PathOf("file"), O_RDONLY, 0},
        {folder.PathOf("file"), O_WRONLY | O_APPEND | O_NOFOLLOW, 0},
        {folder.PathOf("link"), O_RDONLY, 0}, // a link is followed unless asked otherwise
        {folder.PathOf("link"), O_RDONLY | O_NOFOLLOW, ELOOP},
        {folder.PathOf("dangling"), O_WRONLY | O_CREAT | O_NOFOLLOW, ELOOP},
        // Each of these would block a plain open until the other end of the FIFO is opened.
        {folder.PathOf("pipe"), O_RDONLY, EINVAL},
        {folder.PathOf("pipe"), O_WRONLY | O_APPEND | O_CREAT, ENXIO},
        {folder.PathOf("link to pipe"), O_RDONLY, EINVAL},
        {folder.PathOf("pipe"), O_RDWR, EINVAL},
        {folder.Path(), O_RDONLY, EISDIR},
        {"/dev/null", O_WRONLY, EINVAL},
        {folder.PathOf("missing"), O_RDONLY, ENOENT},
    };
    for (const auto& c : cases)
    {
        // errno is cleared before the call and copied right after it, so later calls cannot change
        // the value that is checked.
        errno = 0;
        struct stat status = {};
        const int fd = Platform::OpenRegularFile(c.Path, c.Flags, 0666, &status);
        const int error = errno;
        if (c.Error == 0)
        {
            ASSERT_GE(fd, 0) << c.Path;
            // An opened file comes back in blocking mode, with O_APPEND exactly as requested, and
            // close-on-exec.
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.Path;
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_APPEND, c.Flags & O_APPEND) << c.Path; // kept
            EXPECT_TRUE(S_ISREG(status.st_mode)) << c.Path;
            // The stat is filled for the opened file, whose size is the single byte written,
            // whether it was reached directly or through the link.
            EXPECT_EQ(status.st_size, 1) << c.Path;
            EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << c.Path;
            close(fd);
        }
        else
        {
            // A refusal returns -1 and leaves the case's error in errno.
            EXPECT_EQ(fd, -1) << c.Path;
            EXPECT_EQ(error, c.Error) << c.Path << ": " << std::strerror(error);
        }
    }
    struct stat info = {};
    // The dangling link's target must still not exist after the O_CREAT case.
    EXPECT_NE(lstat(folder.PathOf("nowhere").c_str(), &info), 0) << "created through the link";
}

TEST(OpenRegularFileTest, CreatesWithTheGivenMode)
{
    Ostrolux::Test::VTempFolder folder;
    // A umask of 022 clears no bit of 0600, so the check shows the requested mode is applied; the
    // old mask is restored before any assertion can return.
    const mode_t previous = umask(022);
    const int fd = Platform::OpenRegularFile(folder.PathOf("new"), O_WRONLY | O_CREAT | O_EXCL, 0600);
    umask(previous);
    ASSERT_GE(fd, 0);
    struct stat info = {};
    ASSERT_EQ(fstat(fd, &info), 0);
    close(fd);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
} // namespace Ostrolux
