#pragma once

// The address of a Unix socket file, shared by the message bus and the updater's channel.

#include <string>
#include <sys/un.h>

namespace Platform
{

// Fills the address of the socket at path; false when the path does not fit an address.
bool MakeUnixSocketAddress(const std::string& path, sockaddr_un& address);

} // namespace Platform
