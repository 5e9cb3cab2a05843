#pragma once

// Whether the machine has a network at all: the test that callers make before they start a
// download. A network counts as alive when an interface other than the loopback is up and running
// with an IPv4 or IPv6 address. The test goes through one replaceable probe, so tests decide it.

#include <functional>

struct ifaddrs;

namespace Platform
{

// Whether a network is alive, by the installed probe (ProbeNetworkInterfaces until another is
// installed). Any thread.
bool IsNetworkAlive();

using VNetworkProbe = std::function<bool()>;

// Installs the probe and returns the one installed before (empty for the default); an empty probe
// puts ProbeNetworkInterfaces back. Not to be called while another thread runs a probe.
VNetworkProbe SetNetworkProbe(VNetworkProbe probe);

// The system's interfaces (getifaddrs) judged by HasActiveNetworkInterface; false when they
// cannot be listed.
bool ProbeNetworkInterfaces();

// The rule: some entry of the list is up and running, not the loopback, and has an IPv4 or IPv6
// address.
bool HasActiveNetworkInterface(const ifaddrs* list);

} // namespace Platform
