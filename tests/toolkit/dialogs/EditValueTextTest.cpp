// The texts of number fields: how values are written for a Tag, how texts are checked against a range,
// and the messages of wrong texts.
#include "toolkit/dialogs/EditValueText.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace Ostrolux
{

// Each case gives a text, a range, a Tag and a field name. It expects either a value with an empty
// message or no value with a message. Valid numbers outside the range, including NaN and both
// infinities, get the range message. Texts that don't read as a whole number get the "valid
// floating point value" message.
TEST(EditValueText, FloatingPointTextsAreCheckedAgainstTheRange)
{
    const std::wstring latitude =
        L"Please enter a floating point value in the range 0.0 to 90.0 for \"Latitude\".";
    // An empty value means the text was rejected. An empty message means it was accepted.
    struct Case
    {
        std::wstring text;
        double min, max;
        int32_t tag;
        std::wstring field;
        std::optional<double> value;
        std::wstring message;
    };
    const Case cases[] = {
        {L"45.5", 0, 90, 2, L"Latitude", 45.5, L""},
        {L"  90 ", 0, 90, 2, L"Latitude", 90.0, L""},
        {L"0", 0, 90, 2, L"Latitude", 0.0, L""},
        {L"1e1", 0, 90, 2, L"Latitude", 10.0, L""},
        {L"95", 0, 90, 2, L"Latitude", std::nullopt, latitude},
        {L"-0.001", 0, 90, 2, L"Latitude", std::nullopt, latitude},
        // Not-a-number and the infinities are outside every range.
        {L"nan", 0, 90, 2, L"Latitude", std::nullopt, latitude},
        {L"inf", 0, 90, 2, L"Latitude", std::nullopt, latitude},
        {L"-inf", -1000, 1000, 0, L"", std::nullopt,
         L"Please enter a floating point value in the range -1000.0 to 1000.0."},
        {L"-1e400", -1000, 1000, 0, L"", std::nullopt,
         L"Please enter a floating point value in the range -1000.0 to 1000.0."},
        {L"abc", 0, 90, 2, L"Latitude", std::nullopt,
         L"Please enter a valid floating point value for \"Latitude\"."},
        {L"12x", 0, 90, 0, L"", std::nullopt, L"Please enter a valid floating point value."},
        {L"1,5", 0, 90, 0, L"", std::nullopt, L"Please enter a valid floating point value."},
        {L"1e400", 0, 90, 0, L"", std::nullopt, L"Please enter a valid floating point value."},
        // A blank text reads as 0.
        {L"   ", -1, 1, 0, L"", 0.0, L""},
        // The bounds as the field writes its values: Tag % 100 decimals, at least one.
        {L"100", -90, 90, 0, L"Lat", std::nullopt,
         L"Please enter a floating point value in the range -90.0 to 90.0 for \"Lat\"."},
        {L"5", 0.125, 2.5, 101, L"", std::nullopt,
         L"Please enter a floating point value in the range 0.1 to 2.5."},
        {L"5", 0.125, 2.5, 0, L"", std::nullopt,
         L"Please enter a floating point value in the range 0.125 to 2.5."},
    };
    for (const Case& c : cases)
    {
        // The wide text is narrowed by copying each wchar_t into a char, which keeps the trace
        // readable for these plain ASCII texts.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // Value and Message are both compared in every case, so an accepted text must come with no
        // message and a rejected one with no value.
        const VNumberCheck<double> check = CheckDoubleText(c.text, c.min, c.max, c.tag, c.field);
        EXPECT_EQ(check.Value, c.value);
        EXPECT_EQ(check.Message, c.message);
    }
}

// Text that can't be read, a negative or fractional number, a blank read as 0 below the minimum,
// and a number out of range all get the same range message.
TEST(EditValueText, IntegerTextsHaveOneMessageForEveryFault)
{
    const std::wstring oneToHundred = L"Please enter an integer value in the range 1 to 100.";
    struct Case
    {
        std::wstring text;
        uint32_t min, max;
        std::optional<uint32_t> value;
        std::wstring message;
    };
    // Top tests both ends of the unsigned range. 4294967295 is accepted, and 4294967296, one past
    // it, gets the range message.
    constexpr uint32_t Top = std::numeric_limits<uint32_t>::max();
    const Case unsignedCases[] = {
        {L"50", 1, 100, 50u, L""},
        {L" 100 ", 1, 100, 100u, L""},
        {L"abc", 1, 100, std::nullopt, oneToHundred},
        {L"0", 1, 100, std::nullopt, oneToHundred},
        {L"101", 1, 100, std::nullopt, oneToHundred},
        {L"5.5", 1, 100, std::nullopt, oneToHundred},
        {L"-1", 1, 100, std::nullopt, oneToHundred},
        {L"", 1, 100, std::nullopt, oneToHundred}, // blank reads as 0
        {L"  ", 0, 100, 0u, L""},
        {L"4294967295", 0, Top, Top, L""},
        {L"0", 0, Top, 0u, L""},
        {L"4294967296", 0, Top, std::nullopt, L"Please enter an integer value in the range 0 to 4294967295."},
    };
    for (const Case& c : unsignedCases)
    {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // With an empty field name the message ends in a plain "." and has no quoted name.
        const VNumberCheck<uint32_t> check = CheckUnsignedText(c.text, c.min, c.max, L"");
        EXPECT_EQ(check.Value, c.value);
        EXPECT_EQ(check.Message, c.message);
    }

    struct SignedCase
    {
        std::wstring text;
        int32_t min, max;
        std::optional<int32_t> value;
        std::wstring message;
    };
    // Low is accepted when the range is the full int32_t range. 2147483648, one above High, is
    // rejected with the range message.
    constexpr int32_t Low = std::numeric_limits<int32_t>::min();
    constexpr int32_t High = std::numeric_limits<int32_t>::max();
    // The field name "Depth" passed to CheckSignedText is what puts "for \"Depth\"" into every
    // signed message.
    const std::wstring depth = L"Please enter an integer value in the range -10 to 10 for \"Depth\".";
    const SignedCase signedCases[] = {
        {L"-5", -10, 10, -5, L""},
        {L"-11", -10, 10, std::nullopt, depth},
        {L"11", -10, 10, std::nullopt, depth},
        {L"x", -10, 10, std::nullopt, depth},
        {L"-2147483648", Low, High, Low, L""},
        {L"2147483648", Low, High, std::nullopt,
         L"Please enter an integer value in the range -2147483648 to 2147483647 for \"Depth\"."},
    };
    for (const SignedCase& c : signedCases)
    {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const VNumberCheck<int32_t> check = CheckSignedText(c.text, c.min, c.max, L"Depth");
        EXPECT_EQ(check.Value, c.value);
        EXPECT_EQ(check.Message, c.message);
    }
}

TEST(EditValueText, ValuesAreWrittenByTheTag)
{
    struct Case
    {
        double value;
        int32_t tag;
        std::wstring text;
    };
    // For example, 3.14159 with Tag 1 and with Tag 101 both give "3.1", since 101 % 100 = 1. 7.96
    // with Tag 1 rounds up to "8.0". Tag 0 writes 3 as "3.0" and keeps 3.14159 whole, while Tag
    // 100 writes 42 with no decimal part.
    const Case doubles[] = {
        {3, 0, L"3.0"},         {2.5, 0, L"2.5"},
        {3.14159, 1, L"3.1"},   {3.14159, 0, L"3.14159"},
        {3.14159, 101, L"3.1"}, {1.0 / 3, 2, L"0.33"},
        {-90, 0, L"-90.0"},     {0.1, 0, L"0.1"},
        {7.96, 1, L"8.0"},      {1234567.25, 0, L"1234567.25"},
        {42, 100, L"42"},
    };
    for (const Case& c : doubles)
        EXPECT_EQ(EditDoubleText(c.value, c.tag), c.text) << c.value << " with Tag " << c.tag;

    // The integer writers give the same text whatever the Tag: 500 and 0 both give "42".
    EXPECT_EQ(EditUnsignedText(42, 500), L"42");
    EXPECT_EQ(EditUnsignedText(42, 0), L"42");
    EXPECT_EQ(EditUnsignedText(4294967295u, 0), L"4294967295");
    EXPECT_EQ(EditSignedText(-7, 300), L"-7");
    EXPECT_EQ(EditSignedText(std::numeric_limits<int32_t>::min(), 0), L"-2147483648");
    // Large numbers stay unsigned.
    EXPECT_EQ(ControlNumberText(4294967295u), L"4294967295");
    // Small numbers come out as plain decimal digits as well.
    EXPECT_EQ(ControlNumberText(12), L"12");
}

// With true, the & marker and one trailing colon are dropped, so "Ratio::" keeps one colon. With
// false the caption is returned as it stands. FieldPart turns a name into the message ending, or
// just "." when the name is empty.
TEST(EditValueText, FieldNamesComeFromLabelCaptions)
{
    EXPECT_EQ(FieldNameFromLabel(L"&Latitude:", true), L"Latitude");
    EXPECT_EQ(FieldNameFromLabel(L"Max &pings:", true), L"Max pings");
    EXPECT_EQ(FieldNameFromLabel(L"Ratio::", true), L"Ratio:");
    EXPECT_EQ(FieldNameFromLabel(L"&Depth", false), L"&Depth");
    EXPECT_EQ(FieldNameFromLabel(L"", true), L"");
    EXPECT_EQ(FieldPart(L"Latitude"), L" for \"Latitude\".");
    EXPECT_EQ(FieldPart(L""), L".");
}

} // namespace Ostrolux
