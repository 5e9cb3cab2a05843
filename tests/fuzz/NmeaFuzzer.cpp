// The NMEA sentence test and the position parser, on the input as one sentence and line by line, as
// the readers pass the sentences they collect.

#include "foundation/text/Cp1252.h"
#include "readers/Nmea.h"
#include "tests/support/TestReaders.h"

#include <string_view>

namespace
{

volatile double Sink = 0;

void Parse(Ostrolux::Test::VTestReader& reader, const std::wstring& sentence)
{
    using namespace Ostrolux;
    Sink = Sink + IsNmeaPositionSentence(sentence);
    if (const std::optional<VNmeaPosition> position = ParseNmeaPosition(sentence))
        Sink = Sink + position->Latitude + position->Longitude;
    reader.ParseNmeaSentence(sentence, VDateTime(2021, 6, 30, 9, 15, 0, 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Ostrolux;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Test::VTestReader reader(nullptr, {});
    Parse(reader, AnsiToWide(text));
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        Parse(reader, AnsiToWide(text.substr(start, end - start)));
        start = end + 1;
    }
    Sink = Sink + static_cast<double>(reader.GetTrack().size());
    return 0;
}
