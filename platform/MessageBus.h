#pragma once

// The per-user message bus: registered window messages broadcast to every listening program of
// this user, the stand-in for messages posted to all top-level windows.
//
// Message ids are process-local, as registered window messages are per session: a name registered
// here gets an id from 0xC000 up, the same name (compared without regard to ASCII case) always the
// same id. On the bus a message travels by name, so each receiver maps it to its own id.
//
// Each listener binds a Unix datagram socket in "<runtime folder>/messages/" (mode 0700,
// RuntimeFolder.h). A broadcast sends one datagram (name, WParam, LParam) to every socket there and
// removes the sockets nobody listens on any more (left behind by a program that crashed). A
// listener receives on a thread of its own and hands each message to its callback on that thread;
// datagrams that are malformed or come from another user are dropped.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Platform
{

// The first id that RegisterWindowMessage hands out; ids stay below 0x10000.
inline constexpr uint32_t FirstRegisteredMessage = 0xC000;
// The longest message name, in bytes of UTF-8.
inline constexpr size_t MaxMessageNameBytes = 255;

// The id of the name (UTF-8), registering it at the first call; 0 for an empty or too long name,
// a name with a NUL, or when every id is taken. Any thread.
uint32_t RegisterWindowMessage(std::string_view name);
// The id of an already registered name, else 0.
uint32_t FindWindowMessage(std::string_view name);
// The name registered under the id (as first spelled), else "".
std::string GetWindowMessageName(uint32_t id);

// "<runtime folder>/messages", created with mode 0700 when missing. Returns 0 or an errno value.
int GetMessageFolder(std::string& folder);

// Sends the message to every listener of this user, removing dead sockets on the way. Returns 0,
// or an errno value when the name is not a valid message name or the folder cannot be used; a
// listener that cannot take the message now (its queue is full) misses it.
int BroadcastMessage(std::string_view name, uint64_t wParam, int64_t lParam);

// The datagram of a message: "QVWM", version 1, the name's length (1..255), two zero bytes, WParam
// and LParam as 64-bit little-endian numbers, then the name's bytes.
std::string EncodeBusMessage(std::string_view name, uint64_t wParam, int64_t lParam);
// Reads a datagram; false (outputs unchanged) for anything that is not exactly such a datagram.
bool DecodeBusMessage(std::string_view datagram, std::string& name, uint64_t& wParam, int64_t& lParam);

class VMessageBusListener
{
public:
    // Called on the listener's own thread, one message at a time.
    using VCallback = std::function<void(const std::string& name, uint64_t wParam, int64_t lParam)>;

    // Binds a socket of its own in the message folder and starts receiving. On failure the object
    // receives nothing and Error says why.
    explicit VMessageBusListener(VCallback callback);
    // Stops receiving (a callback that is running ends first), closes and removes the socket.
    ~VMessageBusListener();
    VMessageBusListener(const VMessageBusListener&) = delete;
    VMessageBusListener& operator=(const VMessageBusListener&) = delete;

    // 0 while the listener receives, else the errno value of what failed.
    int Error() const;
    // The socket's path ("" on failure).
    const std::string& SocketPath() const;

    class VImpl;

private:
    std::unique_ptr<VImpl> Impl;
};

} // namespace Platform
