#pragma once

// The line grammar of the HTI Model 24x text reports (physical-echo "bot", integration "int" and raw
// echo "raw" files): the content test, the line reader, the classification of a report line, the
// report date text, and the parsers of the lines whose values reach the catalogue (run Start, End
// and Stop lines, the System line, position rows and calibration rows).
//
// Everything here is stateless and works on one line at a time; the readers (readers/HtiText.h)
// keep the state. Report text is Windows-1252 (the degree sign is byte 0xB0). Numbers are read with
// the en-US conventions whatever the process locale; a field that a line is too short to hold reads
// as no value, like any other line that does not match.

#include "catalogue/Records.h"
#include "foundation/time/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Ostrolux
{

class VBlockFile;

// The longest line the report reader returns at once; a longer line arrives in pieces of
// HtiLineLimit + 1 characters, each taken as a line.
inline constexpr int32_t HtiLineLimit = 160;

enum class HtiLineKind : int32_t
{
    StartLine = 0,          // "* Start  "
    EndLine = 1,            // "* End of "
    StopLine = 2,           // "* Stop Pr"
    SystemLine = 3,         // "* System:"
    ResultsLine = 4,        // "* Results", or "Results for"
    DataProcessingLine = 5, // "* Data pr"
    IndentedLine = 6,       // begins with a blank
    OtherLine = 7,
    EmptyLine = 8
};

// What a Start, End or Stop line gives.
struct VHtiRunLine
{
    VDateTime Time;          // invalid when the line carries no readable date
    int32_t Number = 0;      // the run number of a Start or End line
    int32_t EndingPing = -1; // the number after " Ending Ping =" on an End line
};

// What a "* System:" line gives.
struct VHtiSystemLine
{
    VDateTime Time;
    int32_t Sequence = 0;
    double FormatVersion = -1.0; // the file format version; -1 when absent
};

// One position row of a physical-echo report.
struct VHtiPosition
{
    double Latitude = 0;  // decimal degrees, north positive
    double Longitude = 0; // decimal degrees, east positive
    double SecondsOfDay = 0;
    int32_t PingNumber = 0;
    // A span since midnight in whole seconds; invalid when the row's time could not be read.
    VDateTime TimeOfDay;
};

// The file's first 18 bytes are "* System: Model 24". Reads from the current position.
bool IsHtiReportFile(VBlockFile& file);

// One report line as the readers see it: at most HtiLineLimit + 1 bytes up to the next CR, LF or
// CR LF (consumed, not returned), decoded as Windows-1252. A line cut at the limit continues at the
// next call; a terminator that directly follows such a piece belongs to it and gives no empty line.
// The empty text both for an empty line and at the end of the file (tell them apart with IsEof).
std::wstring ReadHtiLine(VBlockFile& file);

HtiLineKind ClassifyHtiLine(const std::wstring& line);

// The leading decimal integer of a text as the C library reads it (leading blanks skipped; 0 when
// there is none), held to 32 bits.
int32_t ParseHtiLeadingInteger(const std::wstring& text);

// A date as the C library prints it ("Wed Mar 23 10:12:33 2005"), read with the foundation's date
// parser in the user's locale (English month names always parse); no sub-second part and no time
// zone. Invalid when the text holds no such date.
VDateTime ParseHtiDate(const std::wstring& text);

void ParseHtiStartLine(VHtiRunLine& result, const std::wstring& line);
void ParseHtiEndLine(VHtiRunLine& result, const std::wstring& line);
// Only a line beginning "* Stop Processing at " changes result.
void ParseHtiStopLine(VHtiRunLine& result, const std::wstring& line);
void ParseHtiSystemLine(VHtiSystemLine& result, const std::wstring& line);

// A position row in the layout of the file format version (1.0, 0, or any other); true when a
// position was read. On false the position fields are zero and TimeOfDay invalid.
bool ParseHtiPositionRow(VHtiPosition& result, const std::wstring& line, double formatVersion);
// "h:m:s.fff" into SecondsOfDay and TimeOfDay; left as they were when the text lacks either ':'.
void ParseHtiTimeOfDay(VHtiPosition& result, const std::wstring& timeText);

// The calibration value of a data-processing row: code 216 the frequency (narrowband), code 250 the
// transmitted pulse length, each rounded to its setting's decimals; nothing for other codes or an
// empty value.
std::optional<VCalValue> ParseHtiCalibrationValue(const std::wstring& line);

} // namespace Ostrolux
