#pragma once

// The readers of the HTI Model 24x text reports (readers/HtiReport.h holds their line grammar):
// VHtiBotFile reads physical-echo files ("bot": track positions and times), VHtiIntFile and
// VHtiRawFile read integration ("int") and raw echo ("raw") reports (times, calibration values and,
// for raw reports, the ping count).

#include "readers/EchoDataFile.h"
#include "readers/HtiReport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ostrolux
{

// What every text report shares: the content test, and the calibration rows of its "Data processing"
// blocks.
class VHtiReportFile : public VEchoDataFile
{
public:
    using VEchoDataFile::VEchoDataFile;

    // The name test, then the report marker at the start of the file.
    bool IsSupportedFile(VBlockFile& file) const override;

protected:
    // A "Data processing" line opens a block whose indented lines are calibration rows; true when the
    // line was one of these and has been taken. Lines of other kinds are the caller's, which closes
    // the block (InDataProcessing = false) where the report's grammar ends it.
    bool TakeDataProcessingLine(HtiLineKind kind, const std::wstring& line);

    bool InDataProcessing = false;
};

class VHtiBotFile : public VHtiReportFile
{
public:
    explicit VHtiBotFile(std::unique_ptr<VBlockFile> file);

    uint32_t GetDataFileType() const override { return 0x74000000; }
    // The extension is "bot", in any case.
    bool IsSupportedFileName(const std::wstring& path) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;

protected:
    // Fails only when the file cannot be opened; unreadable lines are passed over.
    bool ReadDataFileInternal() override;

private:
    // The pending positions, dated on the open run's start date, join the track; no run is open
    // afterwards.
    void FlushHtiPositions();

    int32_t RunNumber = -1;
    VDateTime RunStartTime;
    double FormatVersion = -1.0;
    int32_t SystemSequence = -1;
    VDateTime SystemLineTime;
    std::vector<VHtiPosition> PendingPositions;
};

// The integration and raw echo reports: one reading walk, the ping count of the run lines.
class VHtiFile : public VHtiReportFile
{
public:
    using VHtiReportFile::VHtiReportFile;

protected:
    // Fails when the file cannot be opened or a report holds an empty line before its end.
    bool ReadDataFileInternal() override;
};

class VHtiIntFile : public VHtiFile
{
public:
    explicit VHtiIntFile(std::unique_ptr<VBlockFile> file);

    uint32_t GetDataFileType() const override { return 0x72000000; }
    bool IsSupportedFileName(const std::wstring& path) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;
    // Integration reports keep no ping count.
    void SetPingCount(int32_t) override {}
};

class VHtiRawFile : public VHtiFile
{
public:
    explicit VHtiRawFile(std::unique_ptr<VBlockFile> file);

    uint32_t GetDataFileType() const override { return 0x70000000; }
    bool IsSupportedFileName(const std::wstring& path) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;
};

} // namespace Ostrolux
