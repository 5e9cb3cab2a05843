#pragma once

// The channel between the updater's window process and its install process: a Unix stream socket
// named after the channel ("QuorvaneUpdate") in the per-user runtime folder (RuntimeFolder.h), over
// which typed values travel one way, from the server end (the window process, which writes) to the
// client end (the install process, which reads).
//
// Every value is one frame: a 16-byte header of four unsigned 32-bit little-endian fields (magic
// 0xA1BABE00, header size 16, payload length, payload type) and the payload:
//   type 2  text: UTF-16LE code units and one NUL unit (2 x length + 2 bytes)
//   type 3  signed 32-bit integer, little-endian (4 bytes)
//   type 4  boolean as a 32-bit 1 or 0 (4 bytes; any nonzero value reads as true)
//   type 6  signed 64-bit integer, little-endian (8 bytes)
// Frames carry no sequence number: the reader knows the order and stops at the first failure.
//
// One server at a time: the server holds the instance lock of the channel's name while it lives,
// so a second Open fails while the first end exists, and a socket left behind by a server that died
// is replaced. The server accepts the first client of this user at its first write (waiting for it
// as WriteFrame says) and then stops listening, so no second client gets in. Both ends talk only to
// peers of their own user. Payloads above MaxPipePayloadBytes are refused before anything is
// allocated; a read or a write that makes no progress for the time-out (30 s) fails. Writes never
// raise SIGPIPE. No operation throws; failures are false results, with the errno value in LastError.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform
{

class VInstanceMutex;

// The name of the updater's channel.
inline constexpr char UpdatePipeName[] = "QuorvaneUpdate";

inline constexpr uint32_t PipeFrameMagic = 0xA1BABE00;
inline constexpr uint32_t PipeFrameHeaderSize = 16;
inline constexpr uint32_t PipeTypeText = 2;
inline constexpr uint32_t PipeTypeInt32 = 3;
inline constexpr uint32_t PipeTypeBool = 4;
inline constexpr uint32_t PipeTypeInt64 = 6;
// The largest payload either end accepts.
inline constexpr uint32_t MaxPipePayloadBytes = 1 << 20;
// How often a write retries, and how long it waits each time, while no client has connected.
inline constexpr int PipeConnectRetries = 10;
inline constexpr int PipeConnectRetryDelayMs = 500;
// How long a read or a write waits for the peer.
inline constexpr int DefaultPipeTimeoutMs = 30000;

class VNamedPipeAbstract
{
public:
    // Nothing is opened yet. The name is a plain file name (UTF-8).
    explicit VNamedPipeAbstract(std::string_view name);
    // Closes the end.
    virtual ~VNamedPipeAbstract();
    VNamedPipeAbstract(const VNamedPipeAbstract&) = delete;
    VNamedPipeAbstract& operator=(const VNamedPipeAbstract&) = delete;

    // Opens the end; true when it is open afterwards.
    virtual bool Open() = 0;

    // The socket's full path (the name alone when the runtime folder cannot be used).
    std::string GetName() const;
    // The errno value of the last failure (of Open or of a read or write), 0 when none failed.
    int LastError() const { return LastErrorValue; }

    // Called between the retries of a write that waits for its client (the window process lets its
    // pending events run there).
    void SetWaitCallback(std::function<void()> callback) { WaitCallback = std::move(callback); }
    // Sets how long reads and writes wait for the peer (DefaultPipeTimeoutMs at first).
    void SetTimeout(int milliseconds) { TimeoutMs = milliseconds; }

    bool WriteString(std::u16string_view text);
    bool WriteInt32(int32_t value);
    bool WriteBool(bool value);
    bool WriteInt64(int64_t value);

    // The units before the first NUL unit of a text frame of at least one unit; empty on failure.
    bool ReadString(std::u16string& text);
    // A frame of the type whose payload is exactly 4 (8) bytes; 0 or false on failure.
    bool ReadInt32(int32_t& value);
    bool ReadBool(bool& value);
    bool ReadInt64(int64_t& value);

    // Writes the header and the payload; false when the end is not open, no client came, the payload
    // is too long or not every byte could be written. Nothing is written unless a client is there.
    bool WriteFrame(const void* data, uint32_t length, uint32_t type);
    // The payload of the next frame. Fails without reading the payload when the header cannot be
    // read whole or its magic, header size or type differ, or the length exceeds
    // MaxPipePayloadBytes; fails when the payload cannot be read whole.
    std::optional<std::string> ReadFrame(uint32_t expectedType);

protected:
    // The server's step before a write: make sure a client is connected.
    virtual bool WaitForPeer() { return Handle >= 0; }
    // The peer of the connected socket runs as this process's effective user.
    static bool PeerIsSameUser(int socket);
    bool Fail(int error);

    std::string Name;
    std::string FullName;
    // The runtime folder's error, which Open reports.
    int FolderError = 0;
    // The connected socket, -1 when none.
    int Handle = -1;
    int LastErrorValue = 0;
    int TimeoutMs = DefaultPipeTimeoutMs;
    std::function<void()> WaitCallback;

private:
    // The payload of a frame of the type that is exactly size bytes long.
    std::optional<std::string> ReadFixedFrame(uint32_t type, size_t size);
    bool SendAll(const char* data, size_t size);
    bool ReceiveAll(char* data, size_t size);
};

class VNamedPipeServer : public VNamedPipeAbstract
{
public:
    explicit VNamedPipeServer(std::string_view name);
    ~VNamedPipeServer() override;

    // Takes the channel's lock and listens on the socket; false when another server holds the lock,
    // a file that is not a socket has the name, or the socket cannot be made.
    bool Open() override;

protected:
    // Accepts the first client of this user, retrying PipeConnectRetries times
    // PipeConnectRetryDelayMs apart (the wait callback runs after each wait), then stops listening.
    bool WaitForPeer() override;

private:
    void StopListening();

    std::unique_ptr<VInstanceMutex> Lock;
    int Listener = -1;
};

class VNamedPipeClient : public VNamedPipeAbstract
{
public:
    explicit VNamedPipeClient(std::string_view name);

    // Connects to the server's socket, once, without waiting: false when there is none, it is busy
    // or it belongs to another user.
    bool Open() override;
};

} // namespace Platform
