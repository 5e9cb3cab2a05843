/*
 * Keeps a process-wide table of registered message names and carries messages between processes of
 * one user over Unix datagram sockets. The three lookup functions share one mutex-guarded vector,
 * in which the index plus FirstRegisteredMessage is the id. BroadcastMessage encodes one datagram
 * and sends it to every socket file in the folder that GetMessageFolder prepares.
 * VMessageBusListener binds its own socket there; its VImpl runs a receiver thread that checks the
 * sender's credentials, decodes the datagram and calls the callback. The destructor wakes that
 * thread through a pipe before closing and removing the socket.
 */
#include "platform/MessageBus.h"

#include "platform/RuntimeFolder.h"
#include "platform/SocketAddress.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Platform
{

namespace
{

// ---- the registered names ----

struct VMessageTable
{
    std::mutex Lock;
    // Index i holds the name of id FirstRegisteredMessage + i.
    std::vector<std::string> Names;
};

VMessageTable& MessageTable()
{
    // A function-local static is built on first use and that construction is thread-safe, so
    // registration from any thread sees one table.
    static VMessageTable table;
    return table;
}

// Ids run from FirstRegisteredMessage up to 0xFFFF, so with 0xC000 as the start the table holds at
// most 0x4000 names.
constexpr uint32_t RegisteredMessageLimit = 0x10000;

// Only ASCII letters are folded; the bytes of multi-byte UTF-8 characters are compared as they
// are, so "É" and "é" stay different names.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool IsValidMessageName(std::string_view name)
{
    // The 255-byte cap lets the name's length fit in the single length byte of the datagram
    // header.
    return !name.empty() && name.size() <= MaxMessageNameBytes && name.find('\0') == std::string_view::npos;
}

// Under the table's lock.
uint32_t FindLocked(const VMessageTable& table, std::string_view name)
{
    // Registration never adds a name that already matches, so at most one entry can match.
    for (size_t i = 0; i < table.Names.size(); ++i)
    {
        if (EqualsIgnoringAsciiCase(table.Names[i], name))
            return FirstRegisteredMessage + static_cast<uint32_t>(i);
    }
    // 0 means not found; it can never be a real id because ids start at FirstRegisteredMessage.
    return 0;
}

// ---- datagrams ----

constexpr char Magic[4] = {'Q', 'V', 'W', 'M'};
constexpr unsigned char Version = 1;
// The header is 4 magic bytes, the version, the length, two zero bytes, then WParam and LParam at
// 8 bytes each: 4+1+1+2+8+8 = 24.
constexpr size_t HeaderBytes = 24;
constexpr size_t MaxDatagramBytes = HeaderBytes + MaxMessageNameBytes;

void PutUint64(std::string& out, uint64_t value)
{
    // Least significant byte first, so 0x0102 is written as 02 01 followed by six zero bytes.
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t GetUint64(std::string_view in, size_t offset)
{
    uint64_t value = 0;
    // This walks from byte 7 down to byte 0, undoing PutUint64. The caller must ensure offset + 8
    // <= in.size(); DecodeBusMessage's size check does.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(in[offset + static_cast<size_t>(i)]);
    return value;
}

// ---- sockets ----

std::string RandomSuffix()
{
    unsigned char bytes[8] = {};
    // The 8 bytes become 16 hex digits, high nibble first, so byte 0x3a gives "3a".
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    {
        // A name that is taken is tried again with the next number.
        static std::atomic<uint64_t> counter{0};
        const uint64_t n = counter.fetch_add(1);
        std::memcpy(bytes, &n, sizeof bytes);
    }
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes)
    {
        text.push_back(Digits[b >> 4]);
        text.push_back(Digits[b & 15]);
    }
    return text;
}

} // namespace

uint32_t RegisterWindowMessage(std::string_view name)
{
    if (!IsValidMessageName(name))
        return 0;
    VMessageTable& table = MessageTable();
    std::lock_guard<std::mutex> lock(table.Lock);
    if (const uint32_t id = FindLocked(table, name))
        return id;
    if (FirstRegisteredMessage + table.Names.size() >= RegisteredMessageLimit)
        return 0;
    // The first spelling is stored; later calls with other ASCII case return this same id.
    table.Names.emplace_back(name);
    return FirstRegisteredMessage + static_cast<uint32_t>(table.Names.size() - 1);
}

uint32_t FindWindowMessage(std::string_view name)
{
    if (!IsValidMessageName(name))
        return 0;
    VMessageTable& table = MessageTable();
    std::lock_guard<std::mutex> lock(table.Lock);
    return FindLocked(table, name);
}

std::string GetWindowMessageName(uint32_t id)
{
    VMessageTable& table = MessageTable();
    std::lock_guard<std::mutex> lock(table.Lock);
    // The first test makes the unsigned subtraction in the second one unable to wrap.
    if (id < FirstRegisteredMessage || id - FirstRegisteredMessage >= table.Names.size())
        return std::string();
    return table.Names[id - FirstRegisteredMessage];
}

std::string EncodeBusMessage(std::string_view name, uint64_t wParam, int64_t lParam)
{
    std::string out(Magic, sizeof Magic);
    out.push_back(static_cast<char>(Version));
    // One byte holds 1..255, the range IsValidMessageName allows.
    out.push_back(static_cast<char>(static_cast<unsigned char>(name.size())));
    out.push_back('\0');
    out.push_back('\0');
    PutUint64(out, wParam);
    // LParam travels as its two's-complement bits, so -1 is sent as eight 0xFF bytes and decodes
    // back to -1.
    PutUint64(out, static_cast<uint64_t>(lParam));
    out.append(name);
    return out;
}

bool DecodeBusMessage(std::string_view datagram, std::string& name, uint64_t& wParam, int64_t& lParam)
{
    if (datagram.size() < HeaderBytes || datagram.size() > MaxDatagramBytes)
        return false;
    if (std::memcmp(datagram.data(), Magic, sizeof Magic) != 0)
        return false;
    if (static_cast<unsigned char>(datagram[4]) != Version || datagram[6] != '\0' || datagram[7] != '\0')
        return false;
    const size_t length = static_cast<unsigned char>(datagram[5]);
    // The length byte must match the trailing bytes exactly, so a 5-byte name needs a 29-byte
    // datagram.
    if (datagram.size() != HeaderBytes + length)
        return false;
    const std::string_view text = datagram.substr(HeaderBytes);
    // This rejects a zero length and a name holding a NUL.
    if (!IsValidMessageName(text))
        return false;
    // The outputs are written only after every check has passed.
    name.assign(text);
    wParam = GetUint64(datagram, 8);
    lParam = static_cast<int64_t>(GetUint64(datagram, 16));
    return true;
}

int GetMessageFolder(std::string& folder)
{
    folder.clear();
    std::string runtime;
    if (const int error = GetRuntimeFolder(runtime))
        return error;
    // A runtime folder of "/" gives "/messages" instead of "//messages".
    const std::string path = (runtime == "/" ? std::string() : runtime) + "/messages";
    if (const int error = PreparePrivateFolder(path))
        return error;
    folder = path;
    return 0;
}

int BroadcastMessage(std::string_view name, uint64_t wParam, int64_t lParam)
{
    if (!IsValidMessageName(name))
        return EINVAL;
    std::string folder;
    if (const int error = GetMessageFolder(folder))
        return error;
    // A single unbound socket is enough to send to every listener by address.
    const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0)
        return errno;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
    {
        const int error = errno;
        close(sender);
        return error;
    }
    const std::string datagram = EncodeBusMessage(name, wParam, lParam);
    std::vector<std::string> dead;
    // "." and ".." are listed too; lstat's socket test filters them out, along with symlinks,
    // which are not followed.
    while (const dirent* entry = readdir(directory))
    {
        const std::string path = folder + "/" + entry->d_name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
            continue;
        sockaddr_un address;
        if (!MakeUnixSocketAddress(path, address))
            continue;
        // MSG_DONTWAIT makes a listener with a full queue fail with EAGAIN and be skipped instead
        // of blocking the broadcast; MSG_NOSIGNAL keeps a send failure from raising SIGPIPE.
        const ssize_t sent = sendto(sender, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                    reinterpret_cast<const sockaddr*>(&address), sizeof address);
        // Nobody is bound to the socket any more: its program ended without removing it.
        if (sent < 0 && errno == ECONNREFUSED)
            dead.push_back(path);
    }
    closedir(directory);
    close(sender);
    // Dead sockets are removed only after the directory is closed, so the folder is not changed
    // while readdir walks it.
    for (const std::string& path : dead)
        unlink(path.c_str());
    // This returns 0 even when no listener received the message.
    return 0;
}

// ---- the listener ----

class VMessageBusListener::VImpl
{
public:
    explicit VImpl(VCallback callback) : Callback(std::move(callback)) {}

    ~VImpl()
    {
        if (Receiver.joinable())
        {
            // One byte makes the pipe's read end readable, which Receive's poll takes as the order
            // to stop; EINTR is retried so the wake-up is not lost.
            const char stop = 1;
            while (write(StopPipe[1], &stop, 1) < 0 && errno == EINTR)
            {
            }
            // The thread is joined before the socket is closed, so it never polls or reads a
            // closed descriptor.
            Receiver.join();
        }
        if (Socket >= 0)
        {
            close(Socket);
            unlink(Path.c_str());
        }
        for (int fd : StopPipe)
        {
            if (fd >= 0)
                close(fd);
        }
    }

    int Open()
    {
        std::string folder;
        if (const int error = GetMessageFolder(folder))
            return error;
        // On any failure from here on, the descriptors already made stay in the members and the
        // destructor closes them.
        if (pipe2(StopPipe, O_CLOEXEC) != 0)
            return errno;
        Socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (Socket < 0)
            return errno;
        // Every datagram then carries its sender's credentials.
        const int on = 1;
        if (setsockopt(Socket, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
            return errno;
        int error = EEXIST;
        // Only a taken name (EADDRINUSE, mapped to EEXIST) leads to another try, up to 8 tries in
        // all; any other error ends the loop.
        for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt)
        {
            // For example "<folder>/1234-" followed by 16 hex digits.
            const std::string path = folder + "/" + std::to_string(getpid()) + "-" + RandomSuffix();
            sockaddr_un address;
            if (!MakeUnixSocketAddress(path, address))
                return ENAMETOOLONG;
            if (bind(Socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            {
                Path = path;
                error = 0;
            }
            else
                error = errno == EADDRINUSE ? EEXIST : errno;
        }
        if (error != 0)
            return error;
        // The thread starts last, once Socket and Path are set; it captures this, which stays
        // valid because the listener holds VImpl through a unique_ptr.
        Receiver = std::thread([this] { Receive(); });
        return 0;
    }

    void Receive()
    {
        // One byte larger than the longest valid datagram.
        char buffer[MaxDatagramBytes + 1];
        // The control buffer must be aligned for cmsghdr, and it is sized for exactly one
        // credentials message.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        for (;;)
        {
            pollfd fds[2] = {{Socket, POLLIN, 0}, {StopPipe[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            // The stop pipe is checked before the socket, so datagrams still queued at shutdown
            // are dropped; a hang-up or error on the pipe also stops the thread.
            if (fds[1].revents != 0)
                return;
            if ((fds[0].revents & POLLIN) == 0)
                continue;

            iovec part = {buffer, sizeof buffer};
            msghdr message = {};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            // Non-blocking, so a wake-up without a datagram goes back to poll instead of hanging
            // where the stop pipe could not be seen.
            const ssize_t received = recvmsg(Socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
            if (received < 0)
                continue;
            // Datagrams whose data or credentials were cut short are dropped, as are datagrams
            // from other users.
            if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || !FromThisUser(message))
                continue;
            std::string name;
            uint64_t wParam = 0;
            int64_t lParam = 0;
            if (!DecodeBusMessage(std::string_view(buffer, static_cast<size_t>(received)), name, wParam,
                                  lParam))
                continue;
            if (Callback)
                Callback(name, wParam, lParam);
        }
    }

    static bool FromThisUser(msghdr& message)
    {
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header))
        {
            // SO_PASSCRED on the socket makes the kernel attach this header; only a header large
            // enough for a whole ucred is read.
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS &&
                header->cmsg_len >= CMSG_LEN(sizeof(ucred)))
            {
                ucred credentials;
                // The data is copied out because CMSG_DATA need not be aligned for ucred.
                std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
                return credentials.uid == geteuid();
            }
        }
        // A datagram without credentials counts as coming from another user.
        return false;
    }

    VCallback Callback;
    int Socket = -1;
    int StopPipe[2] = {-1, -1};
    std::string Path;
    std::thread Receiver;
    int ErrorValue = 0;
};

VMessageBusListener::VMessageBusListener(VCallback callback)
    : Impl(std::make_unique<VImpl>(std::move(callback)))
{
    // A failed Open leaves ErrorValue nonzero and no thread running; VImpl's destructor still
    // releases whatever was made.
    Impl->ErrorValue = Impl->Open();
}

VMessageBusListener::~VMessageBusListener() = default;

int VMessageBusListener::Error() const
{
    return Impl->ErrorValue;
}

const std::string& VMessageBusListener::SocketPath() const
{
    return Impl->Path;
}

} // namespace Platform
