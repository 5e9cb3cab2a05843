/*
 * Implements a framed, one-way channel over a Unix stream socket. VNamedPipeAbstract builds the
 * socket path in the runtime folder, writes each value as a 16-byte little-endian header plus its
 * payload in WriteFrame, and reads values back with ReadFrame. Both move bytes through SendAll and
 * ReceiveAll, which use non-blocking calls and WaitReady against a deadline.
 * VNamedPipeServer::Open takes the instance lock, replaces a stale socket and listens; its
 * WaitForPeer, called from the first write, accepts one same-user client and then closes the
 * listener. VNamedPipeClient::Open connects once and checks the server's user. Every failure goes
 * through Fail, which records the errno value for LastError.
 */
#include "platform/NamedPipe.h"

#include "platform/InstanceMutex.h"
#include "platform/RuntimeFolder.h"
#include "platform/SocketAddress.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Platform
{

namespace
{

using VClock = std::chrono::steady_clock;

bool IsPlainFileName(std::string_view name)
{
    // This keeps the name from leaving the runtime folder through "/", "." or "..", and from being
    // cut short by a NUL when it is passed to C calls.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Least significant byte first, so 0x01020304 is stored as 04 03 02 01.
void PutUint32(char* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetUint32(const char* in)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(in[i]);
    return value;
}

uint64_t GetUint64(const char* in)
{
    // The low 32-bit word comes first, matching WriteInt64.
    return GetUint32(in) | (uint64_t{GetUint32(in + 4)} << 32);
}

// Waits until the socket is ready for the events or the deadline passes; false (errno set) on a
// time-out or an error.
bool WaitReady(int socket, short events, VClock::time_point deadline)
{
    for (;;)
    {
        // Truncation to milliseconds means that less than 1 ms left already counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - VClock::now());
        if (left.count() <= 0)
        {
            errno = ETIMEDOUT;
            return false;
        }
        pollfd fd = {socket, events, 0};
        // Each poll waits at most 60 s; the loop then works out the time left again.
        const int result = poll(&fd, 1, static_cast<int>(std::min<int64_t>(left.count(), 60000)));
        if (result > 0)
            return true;
        // A signal or an elapsed slice loops again, and the deadline test then reports ETIMEDOUT.
        // A ready result also covers POLLERR and POLLHUP, which the next send or recv turns into
        // an error.
        if (result < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

// ---- both ends ----

VNamedPipeAbstract::VNamedPipeAbstract(std::string_view name) : Name(name), FullName(name)
{
    if (!IsPlainFileName(name))
    {
        // FullName keeps the raw name, and every Open reports EINVAL.
        FolderError = EINVAL;
        return;
    }
    std::string folder;
    FolderError = GetRuntimeFolder(folder);
    if (FolderError == 0)
        FullName = (folder == "/" ? std::string() : folder) + "/" + Name;
}

VNamedPipeAbstract::~VNamedPipeAbstract()
{
    if (Handle >= 0)
        close(Handle);
}

std::string VNamedPipeAbstract::GetName() const
{
    return FullName;
}

bool VNamedPipeAbstract::Fail(int error)
{
    LastErrorValue = error;
    return false;
}

bool VNamedPipeAbstract::PeerIsSameUser(int socket)
{
    ucred credentials = {};
    socklen_t size = sizeof credentials;
    // SO_PEERCRED gives the peer's credentials as of the connect; a short result counts as a
    // mismatch.
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials && credentials.uid == geteuid();
}

bool VNamedPipeAbstract::SendAll(const char* data, size_t size)
{
    // The deadline is set once per call, so the whole buffer must go out within TimeoutMs.
    const VClock::time_point deadline = VClock::now() + std::chrono::milliseconds(TimeoutMs);
    while (size > 0)
    {
        const ssize_t sent = send(Handle, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
        {
            data += sent;
            size -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(Handle, POLLOUT, deadline))
            continue;
        // A zero-byte send counts as EPIPE; after a failed WaitReady, errno holds ETIMEDOUT or the
        // poll error.
        return Fail(sent < 0 ? errno : EPIPE);
    }
    return true;
}

bool VNamedPipeAbstract::ReceiveAll(char* data, size_t size)
{
    const VClock::time_point deadline = VClock::now() + std::chrono::milliseconds(TimeoutMs);
    while (size > 0)
    {
        const ssize_t received = recv(Handle, data, size, MSG_DONTWAIT);
        if (received > 0)
        {
            data += received;
            size -= static_cast<size_t>(received);
            continue;
        }
        if (received == 0)
            return Fail(EPIPE); // the writer closed its end
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(Handle, POLLIN, deadline))
            continue;
        return Fail(errno);
    }
    return true;
}

bool VNamedPipeAbstract::WriteFrame(const void* data, uint32_t length, uint32_t type)
{
    // The length is checked before WaitForPeer, so an oversized payload fails without accepting a
    // client.
    if (length > MaxPipePayloadBytes)
        return Fail(EMSGSIZE);
    if (!WaitForPeer())
        return false;
    // Header and payload go out from one buffer in one SendAll; WriteInt32, for example, sends 20
    // bytes.
    std::string frame(PipeFrameHeaderSize + length, '\0');
    PutUint32(frame.data(), PipeFrameMagic);
    PutUint32(frame.data() + 4, PipeFrameHeaderSize);
    PutUint32(frame.data() + 8, length);
    PutUint32(frame.data() + 12, type);
    if (length > 0)
        std::memcpy(frame.data() + PipeFrameHeaderSize, data, length);
    return SendAll(frame.data(), frame.size());
}

std::optional<std::string> VNamedPipeAbstract::ReadFrame(uint32_t expectedType)
{
    if (Handle < 0)
    {
        Fail(EBADF);
        return std::nullopt;
    }
    char header[PipeFrameHeaderSize];
    if (!ReceiveAll(header, sizeof header))
        return std::nullopt;
    const uint32_t length = GetUint32(header + 8);
    if (GetUint32(header) != PipeFrameMagic || GetUint32(header + 4) != PipeFrameHeaderSize ||
        GetUint32(header + 12) != expectedType)
    {
        Fail(EPROTO);
        return std::nullopt;
    }
    // The length is checked before the payload buffer is allocated, so a bad header cannot force a
    // large allocation.
    if (length > MaxPipePayloadBytes)
    {
        Fail(EMSGSIZE);
        return std::nullopt;
    }
    std::string payload(length, '\0');
    if (!ReceiveAll(payload.data(), payload.size()))
        return std::nullopt;
    return payload;
}

bool VNamedPipeAbstract::WriteString(std::u16string_view text)
{
    // At most 524287 units are allowed, so 2 * 524287 + 2 = 1048576 bytes exactly fits
    // MaxPipePayloadBytes.
    if (text.size() >= MaxPipePayloadBytes / 2)
        return Fail(EMSGSIZE);
    std::string payload;
    payload.reserve(2 * text.size() + 2);
    for (const char16_t unit : text)
    {
        payload.push_back(static_cast<char>(unit & 0xFF));
        payload.push_back(static_cast<char>(unit >> 8));
    }
    // The closing NUL unit; ReadString stops at the first NUL.
    payload.append(2, '\0');
    return WriteFrame(payload.data(), static_cast<uint32_t>(payload.size()), PipeTypeText);
}

bool VNamedPipeAbstract::WriteInt32(int32_t value)
{
    char payload[4];
    PutUint32(payload, static_cast<uint32_t>(value));
    return WriteFrame(payload, sizeof payload, PipeTypeInt32);
}

bool VNamedPipeAbstract::WriteBool(bool value)
{
    char payload[4];
    PutUint32(payload, value ? 1 : 0);
    return WriteFrame(payload, sizeof payload, PipeTypeBool);
}

bool VNamedPipeAbstract::WriteInt64(int64_t value)
{
    const auto bits = static_cast<uint64_t>(value);
    char payload[8];
    PutUint32(payload, static_cast<uint32_t>(bits & 0xFFFFFFFF));
    PutUint32(payload + 4, static_cast<uint32_t>(bits >> 32));
    return WriteFrame(payload, sizeof payload, PipeTypeInt64);
}

bool VNamedPipeAbstract::ReadString(std::u16string& text)
{
    text.clear();
    const std::optional<std::string> payload = ReadFrame(PipeTypeText);
    if (!payload)
        return false;
    // A payload shorter than one unit is refused. An odd trailing byte is ignored by the loop
    // bound, so bytes 41 00 00 00 read as "A".
    if (payload->size() < 2)
        return Fail(EPROTO);
    for (size_t i = 0; i + 1 < payload->size(); i += 2)
    {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>((*payload)[i]) |
                                                (static_cast<unsigned char>((*payload)[i + 1]) << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return true;
}

std::optional<std::string> VNamedPipeAbstract::ReadFixedFrame(uint32_t type, size_t size)
{
    std::optional<std::string> payload = ReadFrame(type);
    // A failed ReadFrame has already recorded its error; only a size mismatch is added here.
    if (payload && payload->size() != size)
    {
        Fail(EPROTO);
        return std::nullopt;
    }
    return payload;
}

bool VNamedPipeAbstract::ReadInt32(int32_t& value)
{
    const std::optional<std::string> payload = ReadFixedFrame(PipeTypeInt32, 4);
    // On failure the value is set to 0, so it never keeps a stale value.
    value = payload ? static_cast<int32_t>(GetUint32(payload->data())) : 0;
    return payload.has_value();
}

bool VNamedPipeAbstract::ReadBool(bool& value)
{
    const std::optional<std::string> payload = ReadFixedFrame(PipeTypeBool, 4);
    value = payload && GetUint32(payload->data()) != 0;
    return payload.has_value();
}

bool VNamedPipeAbstract::ReadInt64(int64_t& value)
{
    const std::optional<std::string> payload = ReadFixedFrame(PipeTypeInt64, 8);
    value = payload ? static_cast<int64_t>(GetUint64(payload->data())) : 0;
    return payload.has_value();
}

// ---- the server ----

VNamedPipeServer::VNamedPipeServer(std::string_view name) : VNamedPipeAbstract(name) {}

VNamedPipeServer::~VNamedPipeServer()
{
    // This runs before the base destructor closes Handle.
    StopListening();
}

void VNamedPipeServer::StopListening()
{
    if (Listener < 0)
        return;
    // The lock is still held, so the name is still ours to remove.
    unlink(FullName.c_str());
    // Setting Listener to -1 makes a second call do nothing.
    close(Listener);
    Listener = -1;
}

bool VNamedPipeServer::Open()
{
    if (FolderError != 0)
        return Fail(FolderError);
    // An end that is already open is left as it is.
    if (Handle >= 0 || Listener >= 0)
        return true;
    // The lock is taken before any file is touched, so a second server fails with EADDRINUSE
    // before it can remove the first server's socket.
    auto lock = std::make_unique<VInstanceMutex>(Name);
    if (lock->State == VInstanceMutex::AlreadyExists)
        return Fail(EADDRINUSE);
    if (lock->State != VInstanceMutex::Created)
        return Fail(lock->Error);

    sockaddr_un address;
    if (!MakeUnixSocketAddress(FullName, address))
        return Fail(ENAMETOOLONG);
    // A socket left by a server that ended without removing it; nothing else is removed.
    struct stat status;
    // lstat does not follow symlinks, so a symlink with this name is refused as not being a
    // socket.
    if (lstat(FullName.c_str(), &status) == 0)
    {
        if (!S_ISSOCK(status.st_mode))
            return Fail(EEXIST);
        if (unlink(FullName.c_str()) != 0)
            return Fail(errno);
    }
    // Non-blocking, so accept4 in WaitForPeer returns EAGAIN instead of blocking.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return Fail(errno);
    // The socket is made 0600 right after bind; the backlog is 1 because only one client is ever
    // accepted.
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(FullName.c_str(), 0600) != 0 || listen(listener, 1) != 0)
    {
        const int error = errno;
        close(listener);
        unlink(FullName.c_str());
        return Fail(error);
    }
    Listener = listener;
    // The lock is kept only on success; on every earlier return the unique_ptr releases it.
    Lock = std::move(lock);
    return true;
}

bool VNamedPipeServer::WaitForPeer()
{
    if (Handle >= 0)
        return true;
    // EBADF when Open was never called or failed.
    if (Listener < 0)
        return Fail(EBADF);
    for (int retry = 0;;)
    {
        const int client = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0)
        {
            // A connection from another user is closed, and the loop goes on without counting a
            // retry.
            if (PeerIsSameUser(client))
            {
                Handle = client;
                StopListening();
                return true;
            }
            close(client);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Fail(errno);
        // With 10 retries there are 11 accept attempts, about 5 s of waiting when no client comes.
        if (retry == PipeConnectRetries)
            return Fail(ETIMEDOUT);
        ++retry;
        // The result is ignored: the wait ends early when a connection is pending, otherwise after
        // the delay, and accept4 then decides.
        WaitReady(Listener, POLLIN, VClock::now() + std::chrono::milliseconds(PipeConnectRetryDelayMs));
        if (WaitCallback)
            WaitCallback();
    }
}

// ---- the client ----

VNamedPipeClient::VNamedPipeClient(std::string_view name) : VNamedPipeAbstract(name) {}

bool VNamedPipeClient::Open()
{
    if (FolderError != 0)
        return Fail(FolderError);
    if (Handle >= 0)
        return true;
    sockaddr_un address;
    if (!MakeUnixSocketAddress(FullName, address))
        return Fail(ENAMETOOLONG);
    // ::socket names the function, which the local variable of the same name hides.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return Fail(errno);
    int result;
    do
        result = connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        const int error = errno;
        close(socket);
        return Fail(error);
    }
    // The socket stays non-blocking, which SendAll and ReceiveAll depend on.
    if (!PeerIsSameUser(socket))
    {
        close(socket);
        return Fail(EPERM);
    }
    Handle = socket;
    return true;
}

} // namespace Platform
