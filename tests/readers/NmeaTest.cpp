#include "readers/Nmea.h"

#include "foundation/text/Cp1252.h"
#include "tests/support/TestReaders.h"

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

struct VNmeaCase
{
    const wchar_t* Sentence;
    std::optional<VNmeaPosition> Expected;
};

constexpr std::nullopt_t None = std::nullopt;

TEST(NmeaTest, ParsesEverySentenceForm)
{
    const VNmeaCase cases[] = {
        // Comma form
        {L"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47",
         VNmeaPosition{48.1173, 11.516666666666667}},
        {L"$GPGLL,4916.45,N,12311.12,W,225444,A", VNmeaPosition{49.274166666666666, -123.18533333333333}},
        {L"$GPRMC,123519,A,4807.038,S,01131.000,W,022.4,084.4,230394,003.1,W*6A",
         VNmeaPosition{-48.1173, -11.516666666666667}},
        {L"$GPGLL,4916.45,N,12311.12,E*4F", VNmeaPosition{49.274166666666666, 123.18533333333333}},
        {L"$INGGA,0,0000.000,S,00000.000,E,1", VNmeaPosition{0, 0}},
        {L"$GPGGA,1,9000.0,N,18000.0,W,1", VNmeaPosition{90, -180}},
        {L"$XXABC,4807.038,N,01131.000,E", VNmeaPosition{48.1173, 11.516666666666667}}, // any type
        {L"4807.038,N,01131.000,E", VNmeaPosition{48.1173, 11.516666666666667}},
        {L"$GPGGA,123519,,,,,0,00,,,M,,M,,*66", None},      // empty position fields
        {L"$GPGGA,123519,,N,,E,0,00", None},                // empty numbers with hemispheres
        {L"$GPGGA,123519,4807.038,N,,E,0", None},           // empty longitude
        {L"$GPGGA,123519,9000.5,N,01131.000,E,1", None},    // latitude beyond 90
        {L"$GPGGA,123519,4807.038,N,18000.1,E,1", None},    // longitude beyond 180
        {L"$GPGGA,123519,-4807.038,N,01131.000,E,1", None}, // a packed value has no sign
        {L"$GPGGA,123519,48x7.038,N,01131.000,E,1", None},  // not a number
        {L"$GPGGA,123519,4807.038,N,01131.000,X,1", None},  // no E or W
        {L"$GPGGA,123519,4807.038,N,01131.000", None},      // truncated after the longitude
        {L"$GPGGA,123519,4807.038,N", None},                // truncated after the hemisphere
        {L"N,4807.038,N,01131.000,E", None},                // first N at index 0: then S, none
        {L"$GPGGA,nan,N,01131.000,E,1", None},
        {L"$GPGGA,inf,N,01131.000,E,1", None},
        {L"a,b,c", None}, // two commas: neither form
        {L"", None},
        // Space form
        {L"N 43 12.5 E 147 30.25", VNmeaPosition{43.208333333333336, 147.50416666666666}},
        {L"N  43  12.5  E   147 30.25", VNmeaPosition{43.208333333333336, 147.50416666666666}},
        {L"POS S 43 12.5 W 147 30.25 END", VNmeaPosition{-43.208333333333336, -147.50416666666666}},
        {L"N 43 12,5 E 147 30.25", None}, // a comma: comma form with two tokens
        {L"N 43 x12.5 E 147 30.25", None},
        {L"N 43 12.5 EW 147 30.25", None},
        {L"N 43 12.5 E 147", None},
        {L"N 91 0 E 147 30.25", None},
    };
    for (const VNmeaCase& c : cases)
    {
        const std::optional<VNmeaPosition> found = ParseNmeaPosition(c.Sentence);
        ASSERT_EQ(found.has_value(), c.Expected.has_value()) << c.Sentence;
        if (found)
        {
            EXPECT_NEAR(found->Latitude, c.Expected->Latitude, 1e-9) << c.Sentence;
            EXPECT_NEAR(found->Longitude, c.Expected->Longitude, 1e-9) << c.Sentence;
        }
    }
}

TEST(NmeaTest, RecognisesThePositionSentences)
{
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"$GPGGA", true},
        {L"$INGGA,1,2", true},
        {L"$GLGGA,", true},
        {L"$GPGLL,x", true},
        {L"$INGLL", true},
        {L"$GPRMC,123", true},
        {L"$gpgga,1", false},
        {L"$GPVTG,054.7,T", false},
        {L"$GPGG", false},
        {L"", false},
        {L" $GPGGA", false},
        {L"$GLGLL,1", false},
        // A receiver that combines satellite systems: the "GN" talker.
        {L"$GNGGA,091500", true},
        {L"$GNGLL", true},
        {L"$GNRMC,1", true},
        {L"$GNVTG,054.7,T", false},
        {L"$GNGSA,A,3", false},
        {L"$gngga,1", false},
        {L"$GNGG", false},
        {L"$GLRMC,1", false},
    };
    for (const auto& [sentence, expected] : cases)
    {
        EXPECT_EQ(IsNmeaPositionSentence(sentence), expected) << sentence;
        // The narrow test of the same bytes, before they are widened, answers alike.
        EXPECT_EQ(IsNmeaPositionSentence(WideToAnsi(sentence)), expected) << sentence;
    }
    // Bytes that widen to no ASCII character, and a zero byte within the type.
    for (const char* sentence : {"\x80GPGGA,1", "$GPGG\xC1,1", "$GP\0GA,1"})
    {
        EXPECT_FALSE(IsNmeaPositionSentence(std::string_view(sentence, 8)));
        EXPECT_FALSE(IsNmeaPositionSentence(AnsiToWide(std::string_view(sentence, 8))));
    }
}

TEST(NmeaTest, ReaderRecordsTheSentencePositionAtTheGivenTime)
{
    Ostrolux::Test::VTestReader reader(nullptr, {});
    const VDateTime time(2022, 5, 6, 7, 8, 9, 0);
    EXPECT_TRUE(reader.IsNmeaPositionSentence(L"$GPGGA,1"));
    reader.ParseNmeaSentence(L"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", time);
    reader.ParseNmeaSentence(L"$GPGGA,123519,,,,,0,00,,,M,,M,,*66", time);
    ASSERT_EQ(reader.GetTrack().size(), 1u);
    EXPECT_EQ(reader.GetTrack()[0].Time, time);
    EXPECT_NEAR(reader.GetTrack()[0].Latitude, 48.1173, 1e-9);
    EXPECT_EQ(reader.GetStartTime(), time);
}

} // namespace
} // namespace Ostrolux
