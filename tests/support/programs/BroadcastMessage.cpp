// Broadcasts one message on this user's message bus, as another program would:
//     ostrolux_broadcast_message <name> <wParam> <lParam>
// Exits with 0, or with 1 and the reason on standard error.
#include "platform/MessageBus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s <name> <wParam> <lParam>\n", argv[0]);
        return 1;
    }
    const unsigned long long wParam = std::strtoull(argv[2], nullptr, 10);
    const long long lParam = std::strtoll(argv[3], nullptr, 10);
    if (const int error = Platform::BroadcastMessage(argv[1], wParam, lParam))
    {
        std::fprintf(stderr, "broadcast failed: %s\n", std::strerror(error));
        return 1;
    }
    return 0;
}
