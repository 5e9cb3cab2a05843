// The other end of the updater's channel, in a process of its own:
//     ostrolux_pipe_peer read <kind>...       opens the client end and reads one value per kind
//     ostrolux_pipe_peer write <kind:value>... opens the server end and writes the values
// Kinds: s (text, ASCII here), b (bool, 0 or 1), i (32-bit), l (64-bit). The reader prints each value
// as "<kind>:<value>" on a line of its own. Exits with 0, or with 2 after printing "fail:<index>" at
// the first value that could not be read or written (index -1: the end could not be opened).
#include "platform/NamedPipe.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

int Failed(int index)
{
    std::printf("fail:%d\n", index);
    return 2;
}

bool ReadOne(Platform::VNamedPipeAbstract& pipe, char kind)
{
    switch (kind)
    {
    case 's':
    {
        std::u16string text;
        if (!pipe.ReadString(text))
            return false;
        std::string narrow(text.begin(), text.end());
        std::printf("s:%s\n", narrow.c_str());
        return true;
    }
    case 'b':
    {
        bool value = false;
        if (!pipe.ReadBool(value))
            return false;
        std::printf("b:%d\n", value ? 1 : 0);
        return true;
    }
    case 'i':
    {
        int32_t value = 0;
        if (!pipe.ReadInt32(value))
            return false;
        std::printf("i:%d\n", value);
        return true;
    }
    case 'l':
    {
        int64_t value = 0;
        if (!pipe.ReadInt64(value))
            return false;
        std::printf("l:%lld\n", static_cast<long long>(value));
        return true;
    }
    default:
        return false;
    }
}

bool WriteOne(Platform::VNamedPipeAbstract& pipe, const std::string& argument)
{
    if (argument.size() < 2 || argument[1] != ':')
        return false;
    const std::string value = argument.substr(2);
    switch (argument[0])
    {
    case 's':
        return pipe.WriteString(std::u16string(value.begin(), value.end()));
    case 'b':
        return pipe.WriteBool(value != "0");
    case 'i':
        return pipe.WriteInt32(static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10)));
    case 'l':
        return pipe.WriteInt64(std::strtoll(value.c_str(), nullptr, 10));
    default:
        return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s read <kind>... | write <kind:value>...\n", argv[0]);
        return 1;
    }
    const std::string mode = argv[1];
    if (mode == "read")
    {
        Platform::VNamedPipeClient pipe(Platform::UpdatePipeName);
        if (!pipe.Open())
            return Failed(-1);
        for (int i = 2; i < argc; ++i)
        {
            if (!ReadOne(pipe, argv[i][0]))
                return Failed(i - 2);
            std::fflush(stdout);
        }
        return 0;
    }
    if (mode == "write")
    {
        Platform::VNamedPipeServer pipe(Platform::UpdatePipeName);
        if (!pipe.Open())
            return Failed(-1);
        for (int i = 2; i < argc; ++i)
        {
            if (!WriteOne(pipe, argv[i]))
                return Failed(i - 2);
        }
        return 0;
    }
    return 1;
}
