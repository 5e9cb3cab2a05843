// The message bus: registered message ids, the datagram, broadcasts to every listener, removal of
// dead sockets and what a listener drops.
#include "platform/MessageBus.h"

#include "tests/support/LoadedMachine.h"
#include "tests/support/ScopedRuntimeFolder.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Ostrolux::Test::VScopedRuntimeFolder;
using Platform::VMessageBusListener;

// One delivered message; the defaulted == lets a whole arrival sequence be checked with a single
// EXPECT_EQ, in order.
struct VReceived
{
    std::string Name;
    uint64_t WParam;
    int64_t LParam;

    bool operator==(const VReceived&) const = default;
};

// A listener that keeps what it receives.
class VRecordingListener
{
public:
    VRecordingListener()
        : Listener(
              [this](const std::string& name, uint64_t wParam, int64_t lParam)
              {
                  // The callback may run on another thread, so the push and the notify happen
                  // under Mutex, and a waiter cannot miss the wake-up between checking its
                  // predicate and sleeping.
                  std::lock_guard<std::mutex> lock(Mutex);
                  Messages.push_back({name, wParam, lParam});
                  Arrived.notify_all();
              })
    {
    }

    // Waits until count messages arrived (at most what a loaded machine needs) and returns what arrived.
    std::vector<VReceived> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(Mutex);
        // The predicate form returns once count messages are in or the time runs out; on time-out
        // it returns what has arrived so far, so the caller's comparison fails instead of the test
        // hanging.
        Arrived.wait_for(lock, std::chrono::milliseconds(Ostrolux::Test::LoadedMachineWaitMs),
                         [&] { return Messages.size() >= count; });
        // Returning the member by value copies it while the lock is held, so later deliveries
        // cannot change what the caller compares.
        return Messages;
    }

    VMessageBusListener Listener;

private:
    std::mutex Mutex;
    std::condition_variable Arrived;
    std::vector<VReceived> Messages;
};

bool Exists(const std::string& path)
{
    struct stat status;
    // lstat does not follow a symlink, so a socket file counts by itself; any failure, not only a
    // missing file, reads as absent.
    return lstat(path.c_str(), &status) == 0;
}

// Sends raw bytes to a socket.
void SendDatagram(const std::string& socketPath, const std::string& bytes)
{
    // A fresh unbound datagram socket for each call; sendto addresses the listener's path
    // directly, so no connect is needed.
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The address is zeroed and at most size - 1 bytes are copied, so sun_path stays
    // NUL-terminated even when the path is cut.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // A datagram is sent whole or not at all, so the count must equal the size; the errno text is
    // printed when the send fails.
    EXPECT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                     sizeof address),
              static_cast<ssize_t>(bytes.size()))
        << std::strerror(errno);
    close(fd);
}

TEST(MessageBus, NamesGetStableIdsFrom0xC000)
{
    const uint32_t first = Platform::RegisterWindowMessage("MessageBusTest_first");
    const uint32_t second = Platform::RegisterWindowMessage("MessageBusTest_second");
    // Ids must be at least the first registered id and below 0x10000, so they fit in 16 bits;
    // different names get different ids.
    EXPECT_GE(first, Platform::FirstRegisteredMessage);
    EXPECT_LT(first, 0x10000u);
    EXPECT_NE(first, second);
    // The same name, in any ASCII case, is the same message.
    EXPECT_EQ(Platform::RegisterWindowMessage("MessageBusTest_first"), first);
    EXPECT_EQ(Platform::RegisterWindowMessage("MESSAGEBUSTEST_FIRST"), first);
    EXPECT_EQ(Platform::FindWindowMessage("messagebustest_second"), second);
    EXPECT_EQ(Platform::GetWindowMessageName(first), "MessageBusTest_first");

    // An unknown name gives 0, and ids with no registered name give the empty string.
    EXPECT_EQ(Platform::FindWindowMessage("MessageBusTest_never_registered"), 0u);
    EXPECT_EQ(Platform::GetWindowMessageName(0xBFFF), "");
    EXPECT_EQ(Platform::GetWindowMessageName(0xFFFF), "");
    // Registration refuses, with 0, an empty name, a 256-byte name and a name holding a NUL; the
    // next check shows that 255 bytes is still accepted.
    for (const std::string& bad : {std::string(), std::string(256, 'x'), std::string("a\0b", 3)})
        EXPECT_EQ(Platform::RegisterWindowMessage(bad), 0u);
    EXPECT_NE(Platform::RegisterWindowMessage(std::string(255, 'x')), 0u);
}

TEST(MessageBus, DatagramsThatAreNotExactlyAMessageAreRejected)
{
    const std::string good = Platform::EncodeBusMessage("Ostrolux_updates_available", 0, 6);
    std::string name;
    // wParam and lParam start at 1, so a decode that does not write them would show up in the
    // checks.
    uint64_t wParam = 1;
    int64_t lParam = 1;
    ASSERT_TRUE(Platform::DecodeBusMessage(good, name, wParam, lParam));
    EXPECT_EQ(name, "Ostrolux_updates_available");
    EXPECT_EQ(wParam, 0u);
    EXPECT_EQ(lParam, 6);

    // Both ends of the 64-bit ranges, unsigned and signed, must survive encoding.
    const std::string extremes = Platform::EncodeBusMessage("x", UINT64_MAX, INT64_MIN);
    ASSERT_TRUE(Platform::DecodeBusMessage(extremes, name, wParam, lParam));
    EXPECT_EQ(wParam, UINT64_MAX);
    EXPECT_EQ(lParam, INT64_MIN);

    // Each crafted case copies the good datagram and changes one byte, so it differs from a valid
    // message in exactly one place.
    auto with = [&](size_t offset, char value)
    {
        std::string bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    const struct
    {
        const char* What;
        std::string Bytes;
    } bad[] = {
        {"empty", ""},
        {"header only", good.substr(0, 24)},
        {"truncated name", good.substr(0, good.size() - 1)},
        {"trailing byte", good + "x"},
        {"wrong magic", with(0, 'X')},
        {"wrong version", with(4, 2)},
        {"length too large", with(5, static_cast<char>(good.size() - 23))},
        {"reserved byte set", with(7, 1)},
        {"zero length", Platform::EncodeBusMessage("", 0, 0)},
        {"NUL in the name", Platform::EncodeBusMessage(std::string("a\0b", 3), 0, 0)},
        {"oversized", std::string(4096, 'Q')},
    };
    for (const auto& b : bad)
    {
        // name is reset before every try and must still read "unchanged", so a rejected datagram
        // leaves the name output untouched.
        SCOPED_TRACE(b.What);
        name = "unchanged";
        EXPECT_FALSE(Platform::DecodeBusMessage(b.Bytes, name, wParam, lParam));
        EXPECT_EQ(name, "unchanged");
    }
}

TEST(MessageBus, BroadcastReachesEveryListener)
{
    VScopedRuntimeFolder runtime;
    // The first listener is on the heap so that reset can destroy it partway through the test.
    auto first = std::make_unique<VRecordingListener>();
    VRecordingListener second;
    ASSERT_EQ(first->Listener.Error(), 0);
    ASSERT_EQ(second.Listener.Error(), 0);

    // The sockets lie in a private folder of the runtime folder.
    const std::string folder = runtime.Path() + "/messages";
    struct stat status;
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    // Only the permission bits are compared: the folder must be owner-only, 0700.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // rfind with start position 0 matches only at the beginning, so this checks that the socket
    // path starts with the folder.
    EXPECT_EQ(first->Listener.SocketPath().rfind(folder + "/", 0), 0u);
    EXPECT_NE(first->Listener.SocketPath(), second.Listener.SocketPath());

    // Broadcasts return 0 on success and an errno value on failure, as the EINVAL and ENOTDIR
    // checks further down show.
    ASSERT_EQ(Platform::BroadcastMessage("Ostrolux_updates_available", 0, 6), 0);
    ASSERT_EQ(Platform::BroadcastMessage("Ostrolux_recheck_for_updates", 3, -1), 0);
    const std::vector<VReceived> expected = {{"Ostrolux_updates_available", 0, 6},
                                             {"Ostrolux_recheck_for_updates", 3, -1}};
    EXPECT_EQ(first->WaitFor(2), expected);
    EXPECT_EQ(second.WaitFor(2), expected);

    // A listener that goes removes its socket.
    const std::string path = first->Listener.SocketPath();
    first.reset();
    // Destroying the listener must remove its socket file, and the next broadcast still succeeds
    // with one listener fewer.
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(Platform::BroadcastMessage("Quorvane_updates_available", 0, 2), 0);
    // The survivor already holds the two earlier messages, so back() picks out the third.
    EXPECT_EQ(second.WaitFor(3).back(), (VReceived{"Quorvane_updates_available", 0, 2}));
}

TEST(MessageBus, DeadSocketsAreRemovedAndOtherFilesLeftAlone)
{
    VScopedRuntimeFolder runtime;
    VRecordingListener live;
    ASSERT_EQ(live.Listener.Error(), 0);
    const std::string folder = runtime.Path() + "/messages";

    // The socket of a program that ended without removing it.
    const std::string dead = folder + "/12345-dead";
    {
        // Bound and then closed without unlink: the socket file stays, but nothing listens on it.
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, dead.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    const std::string file = folder + "/notes.txt";
    // A regular file in the same folder checks that only dead sockets get removed.
    const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    close(fd);

    ASSERT_TRUE(Exists(dead));
    // The broadcast still returns 0 even though one socket in the folder was dead.
    ASSERT_EQ(Platform::BroadcastMessage("Ostrolux_updates_available", 0, 8), 0);
    EXPECT_FALSE(Exists(dead));
    EXPECT_TRUE(Exists(file));
    EXPECT_TRUE(Exists(live.Listener.SocketPath()));
    EXPECT_EQ(live.WaitFor(1), (std::vector<VReceived>{{"Ostrolux_updates_available", 0, 8}}));
}

TEST(MessageBus, MalformedDatagramsAreDropped)
{
    VScopedRuntimeFolder runtime;
    VRecordingListener listener;
    ASSERT_EQ(listener.Listener.Error(), 0);
    const std::string good = Platform::EncodeBusMessage("Ostrolux_updates_available", 0, 7);

    // Three bad datagrams are sent: too short, one with extra bytes after a valid message, and an
    // oversized one; none of them may reach the callback.
    SendDatagram(listener.Listener.SocketPath(), "garbage");
    SendDatagram(listener.Listener.SocketPath(), good + "trailing");
    SendDatagram(listener.Listener.SocketPath(), std::string(70000, 'Q'));
    SendDatagram(listener.Listener.SocketPath(), good);
    // Datagrams arrive in order: the good one comes after the rest has been dropped.
    EXPECT_EQ(listener.WaitFor(1), (std::vector<VReceived>{{"Ostrolux_updates_available", 0, 7}}));
    SendDatagram(listener.Listener.SocketPath(), good);
    // The listener keeps working after the drops and delivers the next good datagram as well.
    EXPECT_EQ(listener.WaitFor(2).size(), 2u);
}

TEST(MessageBus, UnusableRuntimeFolderAndBadNamesFail)
{
    VScopedRuntimeFolder runtime;
    // Bad names fail with EINVAL: the empty name and a 256-byte one.
    EXPECT_EQ(Platform::BroadcastMessage("", 0, 0), EINVAL);
    EXPECT_EQ(Platform::BroadcastMessage(std::string(256, 'x'), 0, 0), EINVAL);

    // The messages folder cannot be made: a file is in its way.
    const std::string blocker = runtime.Path() + "/messages";
    // A regular file named messages stands where the folder must be, so both broadcasting and
    // listening report ENOTDIR.
    const int fd = open(blocker.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(Platform::BroadcastMessage("Ostrolux_updates_available", 0, 6), ENOTDIR);
    VRecordingListener listener;
    // Construction does not fail outright; the listener records the error and leaves its socket
    // path empty.
    EXPECT_EQ(listener.Listener.Error(), ENOTDIR);
    EXPECT_EQ(listener.Listener.SocketPath(), "");
}

} // namespace
} // namespace Ostrolux
