/*
 * Builds the Unix-domain socket address for a file path, with the path NUL-terminated.
 */
#include "platform/SocketAddress.h"

#include <cstring>
#include <sys/socket.h>

namespace Platform
{

bool MakeUnixSocketAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path and its NUL terminator must both fit in sun_path. The address is already zeroed
    // when false is returned.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace Platform
