// The updater's channel: the bytes of each typed write, what the typed reads accept and refuse
// (crafted frames from a raw peer), the ends' set-up and life (one server, stale and foreign files,
// the wait for the client, closed peers, the read time-out), and both directions with the other end
// in a process of its own.
#include "platform/NamedPipe.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Hex.h"
#include "tests/support/ScopedRuntimeFolder.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Test::FromHex;
using Ostrolux::Test::ToHex;
using Ostrolux::Test::VScopedRuntimeFolder;
using Platform::VNamedPipeClient;
using Platform::VNamedPipeServer;

std::string Bytes(std::string_view hex)
{
    const std::vector<uint8_t> bytes = FromHex(hex);
    return std::string(bytes.begin(), bytes.end());
}

std::string Hex(const std::string& bytes)
{
    return ToHex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// A frame header as hex: magic, header size 16, length, type.
std::string Header(uint32_t length, uint32_t type)
{
    std::string bytes = Bytes("00 BE BA A1 10 00 00 00");
    for (uint32_t value : {length, type})
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

sockaddr_un AddressOf(const std::string& path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Everything a raw socket receives until its peer closes or nothing arrives for the time given.
std::string ReceiveAll(int socket, int quietMs = 300)
{
    std::string bytes;
    char buffer[4096];
    for (;;)
    {
        pollfd fd = {socket, POLLIN, 0};
        if (poll(&fd, 1, quietMs) <= 0)
            return bytes;
        const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return bytes;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

// A raw client of the server's socket.
int ConnectRaw(const std::string& path)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = AddressOf(path);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        close(socket);
        return -1;
    }
    return socket;
}

// A raw server on the channel's socket that sends crafted bytes to the client it accepts.
class VRawServer
{
public:
    // Replaces what an earlier raw server left; leaves its own socket file behind, as a server that
    // died would.
    explicit VRawServer(const std::string& path)
    {
        unlink(path.c_str());
        Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = AddressOf(path);
        Listening = bind(Listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    listen(Listener, 1) == 0;
    }
    ~VRawServer()
    {
        if (Client >= 0)
            close(Client);
        close(Listener);
    }
    // Accepts the client (which has connected already) and sends the bytes.
    bool Send(const std::string& bytes)
    {
        if (Client < 0)
            Client = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
        return Client >= 0 &&
               send(Client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    void CloseClient()
    {
        close(Client);
        Client = -1;
    }

    bool Listening = false;

private:
    int Listener = -1;
    int Client = -1;
};

class NamedPipe : public testing::Test
{
protected:
    std::string SocketPath() const { return Runtime.Path() + "/QuorvaneUpdate"; }

    VScopedRuntimeFolder Runtime;
};

TEST_F(NamedPipe, EachTypedWritePutsItsFrameOnTheWire)
{
    struct VCase
    {
        const char* Name;
        std::function<bool(VNamedPipeServer&)> Write;
        const char* Expected;
    };
    const VCase cases[] = {
        {"int32 5", [](VNamedPipeServer& p) { return p.WriteInt32(5); },
         "00BEBAA1 10000000 04000000 03000000 05000000"},
        {"int32 -1", [](VNamedPipeServer& p) { return p.WriteInt32(-1); },
         "00BEBAA1 10000000 04000000 03000000 FFFFFFFF"},
        {"text HELLO", [](VNamedPipeServer& p) { return p.WriteString(u"HELLO"); },
         "00BEBAA1 10000000 0C000000 02000000 4800 4500 4C00 4C00 4F00 0000"},
        {"empty text", [](VNamedPipeServer& p) { return p.WriteString(u""); },
         "00BEBAA1 10000000 02000000 02000000 0000"},
        {"text beyond the BMP", [](VNamedPipeServer& p) { return p.WriteString(u"\U0001F600\u00E9"); },
         "00BEBAA1 10000000 08000000 02000000 3DD8 00DE E900 0000"},
        {"bool true", [](VNamedPipeServer& p) { return p.WriteBool(true); },
         "00BEBAA1 10000000 04000000 04000000 01000000"},
        {"bool false", [](VNamedPipeServer& p) { return p.WriteBool(false); },
         "00BEBAA1 10000000 04000000 04000000 00000000"},
        {"int64", [](VNamedPipeServer& p) { return p.WriteInt64(0x0102030405060708); },
         "00BEBAA1 10000000 08000000 06000000 0807060504030201"},
        {"int64 -2", [](VNamedPipeServer& p) { return p.WriteInt64(-2); },
         "00BEBAA1 10000000 08000000 06000000 FEFFFFFFFFFFFFFF"},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        VNamedPipeServer server(Platform::UpdatePipeName);
        ASSERT_TRUE(server.Open());
        const int client = ConnectRaw(SocketPath());
        ASSERT_GE(client, 0);
        EXPECT_TRUE(c.Write(server));
        EXPECT_EQ(Hex(ReceiveAll(client)), Hex(Bytes(c.Expected)));
        close(client);
    }
}

TEST_F(NamedPipe, ValuesRoundTripBetweenTheEnds)
{
    VNamedPipeServer server(Platform::UpdatePipeName);
    ASSERT_TRUE(server.Open());
    VNamedPipeClient client(Platform::UpdatePipeName);
    ASSERT_TRUE(client.Open());
    ASSERT_TRUE(server.WriteString(u"HELLO"));
    ASSERT_TRUE(server.WriteString(u""));
    ASSERT_TRUE(server.WriteString(u"Gr\u00FC\u00DFe \U0001F600"));
    ASSERT_TRUE(server.WriteBool(true));
    ASSERT_TRUE(server.WriteInt32(INT32_MIN));
    ASSERT_TRUE(server.WriteInt64(INT64_MAX));

    std::u16string text = u"x";
    EXPECT_TRUE(client.ReadString(text));
    EXPECT_EQ(text, u"HELLO");
    EXPECT_TRUE(client.ReadString(text));
    EXPECT_EQ(text, u"");
    EXPECT_TRUE(client.ReadString(text));
    EXPECT_EQ(text, u"Gr\u00FC\u00DFe \U0001F600");
    bool flag = false;
    EXPECT_TRUE(client.ReadBool(flag));
    EXPECT_TRUE(flag);
    int32_t i32 = 0;
    EXPECT_TRUE(client.ReadInt32(i32));
    EXPECT_EQ(i32, INT32_MIN);
    int64_t i64 = 0;
    EXPECT_TRUE(client.ReadInt64(i64));
    EXPECT_EQ(i64, INT64_MAX);
}

// Crafted frames from a raw server; after each case the client reads one well-formed int32 frame,
// which shows what the failed read left in the stream.
TEST_F(NamedPipe, TypedReadsCheckEveryHeaderFieldAndTheLength)
{
    const std::string seven = Header(4, 3) + Bytes("07000000");
    struct VCase
    {
        const char* Name;
        std::string Sent;
        char Kind; // s, b, i, l
        bool Succeeds;
        std::string Value;
        // Whether the int32 frame that follows can still be read (the stream is in step).
        bool InStepAfterwards;
    };
    std::string magicBit0 = Header(4, 3) + Bytes("05000000");
    magicBit0[0] = 1;
    std::string magicBit31 = Header(4, 3) + Bytes("05000000");
    magicBit31[3] = 0x21;
    const VCase cases[] = {
        {"text with its terminator", Header(6, 2) + Bytes("41004200 0000"), 's', true, "AB", true},
        {"text up to its first NUL", Header(8, 2) + Bytes("4100 0000 4300 0000"), 's', true, "A", true},
        {"text without a terminator", Header(4, 2) + Bytes("41004200"), 's', true, "AB", true},
        {"empty text", Header(2, 2) + Bytes("0000"), 's', true, "", true},
        {"text frame without payload", Header(0, 2), 's', false, "", true},
        {"text frame of one byte", Header(1, 2) + Bytes("41"), 's', false, "", true},
        {"bool 2 reads as true", Header(4, 4) + Bytes("02000000"), 'b', true, "1", true},
        {"bool 0", Header(4, 4) + Bytes("00000000"), 'b', true, "0", true},
        {"int64", Header(8, 6) + Bytes("FFFFFFFFFFFFFF7F"), 'l', true, "9223372036854775807", true},
        // A wrong type leaves the payload unread: here the payload is the int32 frame itself.
        {"int32 from a text frame", Header(20, 2) + seven, 'i', false, "0", true},
        // A wrong length consumes the payload.
        {"int32 with 8 bytes", Header(8, 3) + Bytes("0500000000000000"), 'i', false, "0", true},
        {"int32 with 2 bytes", Header(2, 3) + Bytes("0500"), 'i', false, "0", true},
        {"bool with 8 bytes", Header(8, 4) + Bytes("0100000000000000"), 'b', false, "0", true},
        {"int64 with 4 bytes", Header(4, 6) + Bytes("05000000"), 'l', false, "0", true},
        {"magic bit 0", magicBit0, 'i', false, "0", false},
        {"magic bit 31", magicBit31, 'i', false, "0", false},
        {"header size 20", Bytes("00BEBAA1 14000000 04000000 03000000 05000000"), 'i', false, "0", false},
        {"type 1", Header(4, 1) + Bytes("05000000"), 'i', false, "0", false},
        {"type 5", Header(4, 5) + Bytes("05000000"), 'i', false, "0", false},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        VRawServer raw(SocketPath());
        ASSERT_TRUE(raw.Listening);
        VNamedPipeClient client(Platform::UpdatePipeName);
        client.SetTimeout(300);
        ASSERT_TRUE(client.Open());
        // In the type-mismatch case the frame that follows is the payload itself.
        const bool payloadIsTheFrame = std::string(c.Name) == "int32 from a text frame";
        ASSERT_TRUE(raw.Send(c.Sent + (payloadIsTheFrame ? std::string() : seven)));
        bool succeeded = false;
        std::string value;
        switch (c.Kind)
        {
        case 's':
        {
            std::u16string text = u"old";
            succeeded = client.ReadString(text);
            value.assign(text.begin(), text.end());
            break;
        }
        case 'b':
        {
            bool flag = true;
            succeeded = client.ReadBool(flag);
            value = flag ? "1" : "0";
            break;
        }
        case 'i':
        {
            int32_t number = 9;
            succeeded = client.ReadInt32(number);
            value = std::to_string(number);
            break;
        }
        default:
        {
            int64_t number = 9;
            succeeded = client.ReadInt64(number);
            value = std::to_string(number);
            break;
        }
        }
        EXPECT_EQ(succeeded, c.Succeeds);
        EXPECT_EQ(value, c.Value);
        int32_t next = 0;
        EXPECT_EQ(client.ReadInt32(next), c.InStepAfterwards);
        EXPECT_EQ(next, c.InStepAfterwards ? 7 : 0);
    }
}

TEST_F(NamedPipe, LengthsAboveTheLimitAreRefusedBeforeAnythingIsAllocated)
{
    for (const uint32_t length : {0x80000000u, 0xFFFFFFFFu, Platform::MaxPipePayloadBytes + 1})
    {
        SCOPED_TRACE(length);
        VRawServer raw(SocketPath());
        VNamedPipeClient client(Platform::UpdatePipeName);
        client.SetTimeout(300);
        ASSERT_TRUE(client.Open());
        ASSERT_TRUE(raw.Send(Header(length, 2) + "AB"));
        std::u16string text;
        EXPECT_FALSE(client.ReadString(text));
        EXPECT_EQ(client.LastError(), EMSGSIZE);
    }
    // The limit itself passes.
    VRawServer raw(SocketPath());
    VNamedPipeClient client(Platform::UpdatePipeName);
    ASSERT_TRUE(client.Open());
    std::thread sender(
        [&] {
            raw.Send(Header(Platform::MaxPipePayloadBytes, 2) +
                     std::string(Platform::MaxPipePayloadBytes, 'A'));
        });
    std::u16string text;
    EXPECT_TRUE(client.ReadString(text));
    EXPECT_EQ(text.size(), Platform::MaxPipePayloadBytes / 2);
    sender.join();
    // A writer refuses what a reader would refuse.
    VNamedPipeServer server("Other");
    ASSERT_TRUE(server.Open());
    EXPECT_FALSE(server.WriteString(std::u16string(Platform::MaxPipePayloadBytes / 2, u'x')));
    EXPECT_EQ(server.LastError(), EMSGSIZE);
}

TEST_F(NamedPipe, TruncatedFramesAndAClosedWriterFailTheRead)
{
    for (const std::string& sent : {Header(4, 3).substr(0, 10), Header(4, 3) + Bytes("0500"), std::string()})
    {
        VRawServer raw(SocketPath());
        VNamedPipeClient client(Platform::UpdatePipeName);
        ASSERT_TRUE(client.Open());
        ASSERT_TRUE(raw.Send(sent));
        raw.CloseClient();
        int32_t value = 3;
        EXPECT_FALSE(client.ReadInt32(value));
        EXPECT_EQ(value, 0);
    }

    // Frames written before the writer went can still be read, then the next read fails.
    VNamedPipeClient client(Platform::UpdatePipeName);
    {
        VNamedPipeServer server(Platform::UpdatePipeName);
        ASSERT_TRUE(server.Open());
        ASSERT_TRUE(client.Open());
        ASSERT_TRUE(server.WriteInt32(11));
    }
    int32_t value = 0;
    EXPECT_TRUE(client.ReadInt32(value));
    EXPECT_EQ(value, 11);
    EXPECT_FALSE(client.ReadInt32(value));
}

TEST_F(NamedPipe, AReadWaitsAtMostTheTimeOut)
{
    VNamedPipeServer server(Platform::UpdatePipeName);
    ASSERT_TRUE(server.Open());
    VNamedPipeClient client(Platform::UpdatePipeName);
    ASSERT_TRUE(client.Open());
    ASSERT_TRUE(server.WriteInt32(1) && server.WriteString(u"x"));
    client.SetTimeout(200);
    int32_t value = 0;
    ASSERT_TRUE(client.ReadInt32(value));
    std::u16string text;
    ASSERT_TRUE(client.ReadString(text));
    // Nothing more comes while the writer stays.
    EXPECT_FALSE(client.ReadInt32(value));
    EXPECT_EQ(client.LastError(), ETIMEDOUT);
}

TEST_F(NamedPipe, NamesAndTheSetUpOfBothEnds)
{
    const VNamedPipeServer named(Platform::UpdatePipeName);
    EXPECT_EQ(named.GetName(), SocketPath());

    // No server: the client fails at once.
    VNamedPipeClient lonely(Platform::UpdatePipeName);
    EXPECT_FALSE(lonely.Open());
    EXPECT_EQ(lonely.LastError(), ENOENT);
    int32_t value = 0;
    EXPECT_FALSE(lonely.ReadInt32(value));

    // One server at a time; the name is free again once the first has gone.
    {
        VNamedPipeServer first(Platform::UpdatePipeName);
        ASSERT_TRUE(first.Open());
        VNamedPipeServer second(Platform::UpdatePipeName);
        EXPECT_FALSE(second.Open());
        EXPECT_EQ(second.LastError(), EADDRINUSE);
        EXPECT_FALSE(second.WriteInt32(1));
    }
    struct stat status;
    EXPECT_NE(lstat(SocketPath().c_str(), &status), 0) << "the socket is removed with its server";
    {
        VNamedPipeServer again(Platform::UpdatePipeName);
        EXPECT_TRUE(again.Open());
        EXPECT_EQ(lstat(SocketPath().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }

    // A socket left by a server that died is replaced.
    {
        VRawServer stale(SocketPath());
        ASSERT_TRUE(stale.Listening);
    }
    ASSERT_EQ(lstat(SocketPath().c_str(), &status), 0);
    {
        VNamedPipeServer server(Platform::UpdatePipeName);
        ASSERT_TRUE(server.Open());
        VNamedPipeClient client(Platform::UpdatePipeName);
        ASSERT_TRUE(client.Open());
        ASSERT_TRUE(server.WriteInt32(42));
        EXPECT_TRUE(client.ReadInt32(value));
        EXPECT_EQ(value, 42);
    }

    // Anything else of that name is left alone.
    const int file = open(SocketPath().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "keep", 4), 4);
    close(file);
    VNamedPipeServer blocked(Platform::UpdatePipeName);
    EXPECT_FALSE(blocked.Open());
    EXPECT_EQ(blocked.LastError(), EEXIST);
    EXPECT_EQ(lstat(SocketPath().c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));

    // Names that are no plain file names open nothing.
    for (const char* name : {"", "a/b", "..", "."})
    {
        VNamedPipeServer server(name);
        EXPECT_FALSE(server.Open()) << name;
        EXPECT_EQ(server.LastError(), EINVAL);
    }
}

TEST_F(NamedPipe, TheFirstWriteWaitsForTheClientAndAcceptsOnlyOne)
{
    // A client that comes during the wait gets the frame; the wait callback runs between the tries.
    {
        VNamedPipeServer server(Platform::UpdatePipeName);
        ASSERT_TRUE(server.Open());
        VNamedPipeClient client(Platform::UpdatePipeName);
        int waits = 0;
        server.SetWaitCallback(
            [&]
            {
                if (++waits == 3)
                {
                    EXPECT_TRUE(client.Open());
                }
            });
        EXPECT_TRUE(server.WriteInt32(5));
        EXPECT_EQ(waits, 3);
        int32_t value = 0;
        EXPECT_TRUE(client.ReadInt32(value));
        EXPECT_EQ(value, 5);
        // Once a client is in, the socket is gone: nobody else connects.
        VNamedPipeClient second(Platform::UpdatePipeName);
        EXPECT_FALSE(second.Open());
    }

    // Without a client the write gives up after the tenth retry, about five seconds, and writes
    // nothing: a client that comes afterwards finds no frame.
    VNamedPipeServer server(Platform::UpdatePipeName);
    ASSERT_TRUE(server.Open());
    int waits = 0;
    server.SetWaitCallback([&] { ++waits; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.WriteString(u"HELLO"));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(waits, Platform::PipeConnectRetries);
    EXPECT_GE(waited, std::chrono::milliseconds(4500));
    EXPECT_EQ(server.LastError(), ETIMEDOUT);
    VNamedPipeClient late(Platform::UpdatePipeName);
    ASSERT_TRUE(late.Open());
    late.SetTimeout(300);
    std::u16string text;
    EXPECT_FALSE(late.ReadString(text));
    EXPECT_EQ(late.LastError(), ETIMEDOUT);
}

TEST_F(NamedPipe, WritingToAClosedReaderFailsWithoutASignal)
{
    VNamedPipeServer server(Platform::UpdatePipeName);
    ASSERT_TRUE(server.Open());
    {
        VNamedPipeClient client(Platform::UpdatePipeName);
        ASSERT_TRUE(client.Open());
        ASSERT_TRUE(server.WriteInt32(1));
        int32_t value = 0;
        ASSERT_TRUE(client.ReadInt32(value));
    }
    // The process would die of SIGPIPE here if the write raised it.
    bool failed = false;
    for (int i = 0; i < 3 && !failed; ++i)
        failed = !server.WriteString(std::u16string(1000, u'x'));
    EXPECT_TRUE(failed);
    EXPECT_EQ(server.LastError(), EPIPE);
}

// ---- the other end in a process of its own ----

TEST_F(NamedPipe, AClientInAnotherProcessReadsWhatThisServerWrites)
{
    VNamedPipeServer server(Platform::UpdatePipeName);
    ASSERT_TRUE(server.Open());
    Ostrolux::Test::VProgramResult result;
    std::thread reader(
        [&] {
            result = Ostrolux::Test::RunProgram({OSTROLUX_PIPE_PEER, "read", "s", "b", "i", "l", "s"});
        });
    const bool written = server.WriteString(u"HELLO") && server.WriteBool(true) && server.WriteInt32(-7) &&
                         server.WriteInt64(5000000000) && server.WriteString(u"GOODBYE");
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Output, "s:HELLO\nb:1\ni:-7\nl:5000000000\ns:GOODBYE\n");
}

TEST_F(NamedPipe, AServerInAnotherProcessWritesWhatThisClientReads)
{
    Ostrolux::Test::VProgramResult result;
    std::thread writer(
        [&] {
            result =
                Ostrolux::Test::RunProgram({OSTROLUX_PIPE_PEER, "write", "s:HELLO", "b:0", "l:-3", "s:"});
        });
    VNamedPipeClient client(Platform::UpdatePipeName);
    bool opened = false;
    for (int i = 0; i < 200 && !opened; ++i)
    {
        opened = client.Open();
        if (!opened)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(opened);
    std::u16string text;
    bool flag = true;
    int64_t number = 0;
    EXPECT_TRUE(client.ReadString(text));
    EXPECT_EQ(text, u"HELLO");
    EXPECT_TRUE(client.ReadBool(flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(client.ReadInt64(number));
    EXPECT_EQ(number, -3);
    EXPECT_TRUE(client.ReadString(text));
    EXPECT_EQ(text, u"");
    // The writer has ended: nothing more.
    writer.join();
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_FALSE(client.ReadString(text));
}

} // namespace
