/*
 * Answers whether a network is alive through one stored probe: IsNetworkAlive calls it when it
 * holds a target and otherwise lists the system's interfaces and applies the interface rule.
 * SetNetworkProbe swaps the stored probe and hands back the old one.
 */
#include "platform/NetworkStatus.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <utility>

namespace Platform
{

namespace
{

VNetworkProbe& InstalledProbe()
{
    // Built on first use and empty, so the interface listing is used until a probe is set.
    static VNetworkProbe probe;
    return probe;
}

} // namespace

bool HasActiveNetworkInterface(const ifaddrs* list)
{
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        const unsigned flags = entry->ifa_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0 || (flags & IFF_LOOPBACK) != 0)
            continue;
        if (entry->ifa_addr == nullptr)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6)
            return true;
    }
    return false;
}

bool ProbeNetworkInterfaces()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    const bool alive = HasActiveNetworkInterface(list);
    // Freed on both results, after the rule has read the list.
    freeifaddrs(list);
    return alive;
}

bool IsNetworkAlive()
{
    const VNetworkProbe& probe = InstalledProbe();
    return probe ? probe() : ProbeNetworkInterfaces();
}

VNetworkProbe SetNetworkProbe(VNetworkProbe probe)
{
    // The slot is assigned again on the next line, so it never stays in its moved-from state.
    VNetworkProbe previous = std::move(InstalledProbe());
    InstalledProbe() = std::move(probe);
    return previous;
}

} // namespace Platform
