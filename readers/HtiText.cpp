/*
 * Reads HTI text reports line by line with ReadHtiLine and ClassifyHtiLine, and turns them into
 * time ranges, positions, ping counts and calibration values. TakeDataProcessingLine of
 * VHtiReportFile sees every line first: it opens a data-processing section and consumes the
 * indented rows inside it as calibration rows. The readers' switches therefore see indented lines
 * only outside such a section. VHtiBotFile gathers position rows in PendingPositions and flushes
 * them when a run closes, dating them by the run's start. VHtiFile, shared by the int and raw
 * readers, tracks the time range and sums ping numbers across runs.
 */
#include "readers/HtiText.h"

#include "foundation/files/FileSystem.h"
#include "foundation/system/Log.h"
#include "foundation/text/Strings.h"
#include "readers/ReaderSupport.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace Ostrolux
{

// ---- Every report ----

bool VHtiReportFile::IsSupportedFile(VBlockFile& file) const
{
    // Both the extension and the content test must pass; the content test reads from the file's
    // current position.
    return IsSupportedFileName(file.GetFileName()) && IsHtiReportFile(file);
}

bool VHtiReportFile::TakeDataProcessingLine(HtiLineKind kind, const std::wstring& line)
{
    if (kind == HtiLineKind::DataProcessingLine)
    {
        InDataProcessing = true;
        return true;
    }
    // Every kind other than an indented line returns false without closing the section. The
    // readers' switches close it on Start and End lines, and on Stop lines within a run. Empty,
    // Results, System and other lines leave it open.
    if (kind != HtiLineKind::IndentedLine || !InDataProcessing)
        return false;
    if (const std::optional<VCalValue> value = ParseHtiCalibrationValue(line))
        AddCalValueIfNew(*value);
    // An indented row in the section is consumed even when it gives no calibration value, so it
    // never reaches a reader as a position or ping row.
    return true;
}

// ---- Physical-echo files ----

VHtiBotFile::VHtiBotFile(std::unique_ptr<VBlockFile> file) : VHtiReportFile(std::move(file)) {}

bool VHtiBotFile::IsSupportedFileName(const std::wstring& path) const
{
    return HasFileExtension(path, L"bot");
}

std::unique_ptr<VEchoDataFile> VHtiBotFile::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VHtiBotFile>(std::move(file));
}

void VHtiBotFile::FlushHtiPositions()
{
    for (const VHtiPosition& position : PendingPositions)
    {
        // The row's time of day on the run's start date. Without either there is no time to give the
        // point, and it only widens the extents.
        VDateTime time = VDateTime::Invalid();
        if (position.TimeOfDay.IsValid() && RunStartTime.IsValid())
        {
            time = position.TimeOfDay;
            // Only the date comes from the run start; the time of day stays the row's.
            time.SetDate(RunStartTime.Date());
        }
        AddPosition(time, position.Latitude, position.Longitude);
    }
    PendingPositions.clear();
    // Marks the run closed, so the next indented row may open one from the System or End line.
    RunNumber = -1;
}

bool VHtiBotFile::ReadDataFileInternal()
{
    if (!OpenOrLogUnableToOpen(*this))
        return true;
    VBlockFile& file = *GetFile();
    VHtiRunLine start;
    VHtiRunLine end;
    bool sawEndLine = false;
    InDataProcessing = false;
    // -1 stands for no kept row yet, so the first row with a position is not dropped as a repeat.
    double lastSeconds = -1.0;
    // One record serves every row: a row whose time lacks its colons keeps the previous row's seconds.
    VHtiPosition position;
    RunNumber = -1;
    while (!IsCancelled() && !file.IsEof())
    {
        const std::wstring line = ReadHtiLine(file);
        // An empty text ends the read only at the end of the file; an empty line goes on to be
        // classified.
        if (line.empty() && file.IsEof())
            break;
        const HtiLineKind kind = ClassifyHtiLine(line);
        if (TakeDataProcessingLine(kind, line))
            continue;
        switch (kind)
        {
        case HtiLineKind::StartLine:
            // A Start line does not flush. Rows still pending from a run that neither an End nor a
            // Stop line closed are flushed later with this run's start date.
            ParseHtiStartLine(start, line);
            RunNumber = start.Number;
            RunStartTime = start.Time;
            UpdateTimeRange(start.Time);
            InDataProcessing = false;
            break;
        case HtiLineKind::EndLine:
            // The rows are flushed before the End line is parsed, dated by the Start line, or by
            // the line that opened the run.
            FlushHtiPositions();
            ParseHtiEndLine(end, line);
            UpdateTimeRange(end.Time);
            sawEndLine = true;
            InDataProcessing = false;
            break;
        case HtiLineKind::StopLine:
            // A Stop line outside a run changes nothing, and this reader does not read its time.
            if (RunNumber != -1)
            {
                FlushHtiPositions();
                InDataProcessing = false;
            }
            break;
        case HtiLineKind::SystemLine:
        {
            VHtiSystemLine system;
            ParseHtiSystemLine(system, line);
            SystemSequence = system.Sequence;
            SystemLineTime = system.Time;
            UpdateTimeRange(SystemLineTime);
            // The first System line that gives a format version fixes the row layout for every
            // later row.
            if (FormatVersion == -1.0)
                FormatVersion = system.FormatVersion;
            break;
        }
        case HtiLineKind::IndentedLine:
            // A row after a System line with a sequence opens a run of its own when none is open: the
            // last End line's, else the System line's.
            if (RunNumber == -1 && !IsBlank(line) && SystemSequence > 0)
            {
                if (sawEndLine)
                {
                    start.Number = end.Number;
                    start.Time = end.Time;
                }
                else
                {
                    start.Number = SystemSequence;
                    start.Time = SystemLineTime;
                }
                RunNumber = start.Number;
                UpdateTimeRange(start.Time);
                RunStartTime = start.Time;
            }
            // Cleared before each row, so a row whose time is not read carries no time of day over
            // from the row before.
            position.TimeOfDay = VDateTime::Invalid();
            if (ParseHtiPositionRow(position, line, FormatVersion) && position.SecondsOfDay != lastSeconds)
            {
                // A row at 0, 0 has no fix; rows at the time of the last kept row repeat it.
                if (position.Latitude != 0 || position.Longitude != 0)
                {
                    PendingPositions.push_back(position);
                    lastSeconds = position.SecondsOfDay;
                }
            }
            InDataProcessing = false;
            break;
        case HtiLineKind::DataProcessingLine: // taken above
        case HtiLineKind::ResultsLine:
        case HtiLineKind::OtherLine:
        case HtiLineKind::EmptyLine:
            break;
        }
    }
    // Rows after the last End or Stop line belong to no closed run and are not stored.
    return false;
}

// ---- Integration and raw echo reports ----

bool VHtiFile::ReadDataFileInternal()
{
    if (!OpenOrLogUnableToOpen(*this))
        return true;
    VBlockFile& file = *GetFile();
    // Wide sums: the report's numbers are 32-bit, their sum need not be.
    int64_t totalPings = 0;
    // openRun only decides whether a Stop line closes the data-processing section.
    int32_t openRun = -1;
    int32_t lastRowNumber = 0;
    InDataProcessing = false;
    bool failed = false;
    while (!IsCancelled() && !file.IsEof() && !failed)
    {
        const std::wstring line = ReadHtiLine(file);
        // An empty line before the end of the file counts as a read failure here: it is logged and
        // the read returns true.
        if (line.empty())
        {
            if (file.IsEof())
                break;
            if (VLog* log = CurrentLog)
                log->Write(LogLevel::Error, ReadAbortedMessage(GetFilePath()));
            failed = true;
            continue;
        }
        const HtiLineKind kind = ClassifyHtiLine(line);
        if (TakeDataProcessingLine(kind, line))
            continue;
        switch (kind)
        {
        case HtiLineKind::StartLine:
        {
            VHtiRunLine start;
            ParseHtiStartLine(start, line);
            UpdateTimeRange(start.Time);
            // A run left without an End line adds its last row number when the next run starts.
            totalPings += lastRowNumber;
            openRun = start.Number;
            lastRowNumber = 0;
            InDataProcessing = false;
            break;
        }
        case HtiLineKind::EndLine:
        {
            VHtiRunLine end;
            ParseHtiEndLine(end, line);
            UpdateTimeRange(end.Time);
            // Example: a run of rows 1 to 50 closed by an End line with Ending Ping = 50 adds 50;
            // a run with no rows adds nothing.
            if (lastRowNumber > 0)
                totalPings += end.EndingPing;
            openRun = -1;
            lastRowNumber = 0;
            InDataProcessing = false;
            break;
        }
        case HtiLineKind::StopLine:
        {
            VHtiRunLine stop;
            ParseHtiStopLine(stop, line);
            UpdateTimeRange(stop.Time);
            if (openRun != -1)
                InDataProcessing = false;
            // lastRowNumber is kept, so the stopped run's last row counts at the next Start or at
            // the end.
            openRun = -1;
            break;
        }
        case HtiLineKind::SystemLine:
        {
            VHtiSystemLine system;
            ParseHtiSystemLine(system, line);
            UpdateTimeRange(system.Time);
            break;
        }
        case HtiLineKind::IndentedLine:
            // The leading integer of the trimmed row; 0 when the row does not begin with one.
            if (const std::wstring row = TrimWhitespace(line); !row.empty())
                lastRowNumber = ParseHtiLeadingInteger(row);
            InDataProcessing = false;
            break;
        case HtiLineKind::DataProcessingLine: // taken above
        case HtiLineKind::ResultsLine:
        case HtiLineKind::OtherLine:
        case HtiLineKind::EmptyLine:
            break;
        }
    }
    if (failed)
        return true;
    // The Ending Ping numbers of the closed runs, plus the last row number of the runs left open.
    const auto clamped = [](int64_t count)
    { return static_cast<int32_t>(std::clamp<int64_t>(count, 0, INT32_MAX)); };
    // Example: 50 from a closed run plus a later run left open at row 30 gives 80. A single open
    // run whose last row is 42 gives 42. The sum is clamped to 0..INT32_MAX.
    if (totalPings > 0)
        SetPingCount(clamped(totalPings + std::max(lastRowNumber, 0)));
    else if (lastRowNumber > 0)
        SetPingCount(lastRowNumber);
    return false;
}

VHtiIntFile::VHtiIntFile(std::unique_ptr<VBlockFile> file) : VHtiFile(std::move(file)) {}

bool VHtiIntFile::IsSupportedFileName(const std::wstring& path) const
{
    return HasFileExtension(path, L"int");
}

std::unique_ptr<VEchoDataFile> VHtiIntFile::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VHtiIntFile>(std::move(file));
}

VHtiRawFile::VHtiRawFile(std::unique_ptr<VBlockFile> file) : VHtiFile(std::move(file)) {}

bool VHtiRawFile::IsSupportedFileName(const std::wstring& path) const
{
    return HasFileExtension(path, L"raw");
}

std::unique_ptr<VEchoDataFile> VHtiRawFile::CreateReader(std::unique_ptr<VBlockFile> file) const
{
    return std::make_unique<VHtiRawFile>(std::move(file));
}

} // namespace Ostrolux
