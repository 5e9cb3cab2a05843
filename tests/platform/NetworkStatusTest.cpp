// The network test: which interfaces count as a network, and the replaceable probe.
#include "platform/NetworkStatus.h"

#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

// One fake interface: its flag bits and the family of its only address.
struct VInterface
{
    unsigned Flags;
    int Family; // AF_UNSPEC: no address
};

// A getifaddrs list of the interfaces.
class VInterfaceList
{
public:
    // Both vectors are sized once and never grow, so the ifa_next and ifa_addr pointers into them
    // stay valid; the entries are value-initialized, so any field left unset is null or zero.
    explicit VInterfaceList(const std::vector<VInterface>& interfaces)
        : Entries(interfaces.size()), Addresses(interfaces.size())
    {
        for (size_t i = 0; i < interfaces.size(); ++i)
        {
            // Every entry shares one name; only the flags and the address family vary between
            // cases.
            Entries[i].ifa_name = const_cast<char*>("test0");
            Entries[i].ifa_flags = interfaces[i].Flags;
            Entries[i].ifa_next = i + 1 < interfaces.size() ? &Entries[i + 1] : nullptr;
            // AF_UNSPEC leaves ifa_addr null, which stands for an interface with no address.
            if (interfaces[i].Family != AF_UNSPEC)
            {
                Addresses[i].ss_family = static_cast<sa_family_t>(interfaces[i].Family);
                Entries[i].ifa_addr = reinterpret_cast<sockaddr*>(&Addresses[i]);
            }
        }
    }

    // An empty list is passed as nullptr.
    const ifaddrs* Head() const { return Entries.empty() ? nullptr : Entries.data(); }

private:
    std::vector<ifaddrs> Entries;
    std::vector<sockaddr_storage> Addresses;
};

TEST(NetworkStatus, AnInterfaceOtherThanLoopbackThatIsUpWithAnAddressCounts)
{
    // Up needs both IFF_UP and IFF_RUNNING; the down cases each drop one of the two.
    const unsigned Up = IFF_UP | IFF_RUNNING;
    struct VCase
    {
        const char* Name;
        std::vector<VInterface> Interfaces;
        bool Alive;
    } cases[] = {
        {"no interfaces", {}, false},
        {"loopback only", {{Up | IFF_LOOPBACK, AF_INET}, {Up | IFF_LOOPBACK, AF_INET6}}, false},
        {"ethernet with IPv4", {{Up | IFF_LOOPBACK, AF_INET}, {Up, AF_INET}}, true},
        {"ethernet with IPv6", {{Up, AF_INET6}}, true},
        {"ethernet down", {{IFF_RUNNING, AF_INET}}, false},
        {"ethernet up without carrier", {{IFF_UP, AF_INET}}, false},
        {"ethernet with a link address only", {{Up, AF_PACKET}, {Up, AF_UNSPEC}}, false},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const VInterfaceList list(c.Interfaces);
        EXPECT_EQ(Platform::HasActiveNetworkInterface(list.Head()), c.Alive);
    }
}

TEST(NetworkStatus, TheInstalledProbeDecides)
{
    const bool system = Platform::ProbeNetworkInterfaces();
    EXPECT_EQ(Platform::IsNetworkAlive(), system);

    // The installed probe returns the opposite of the system answer, so the switch is visible
    // whatever the machine's state; the empty previous probe shows that none was installed before.
    const Platform::VNetworkProbe before = Platform::SetNetworkProbe([&] { return !system; });
    EXPECT_FALSE(before);
    EXPECT_EQ(Platform::IsNetworkAlive(), !system);

    // Installing nullptr restores the system probe.
    Platform::SetNetworkProbe(nullptr);
    EXPECT_EQ(Platform::IsNetworkAlive(), system);
}

} // namespace
} // namespace Ostrolux
