#pragma once

// The reader of HTI echosounder sample files (extension "smp"): a sequence of ping records, each a
// 132-byte header (readers/HtiSampleTypes.h) followed by the ping's samples. From the headers it
// takes the time range, the track, the ping count and the frequency, pulse length and power.

#include "readers/EchoDataFile.h"
#include "readers/HtiSampleTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ostrolux
{

class VHtiSampleFile : public VEchoDataFile
{
public:
    explicit VHtiSampleFile(std::unique_ptr<VBlockFile> file);

    uint32_t GetDataFileType() const override { return 0x71000000; }
    // The extension is "smp", in any case.
    bool IsSupportedFileName(const std::wstring& path) const override;
    // The name test alone: the content is not inspected.
    bool IsSupportedFile(VBlockFile& file) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;

    // The sample width the file uses, decided once from its first records: 1 = 8 bytes per sample,
    // 2 = 10 bytes per sample. The file position is kept.
    int32_t GetHtiSampleWidth();

protected:
    // Fails when the file cannot be opened, holds no whole first record, stops yielding bytes before
    // its end, or has no usable record with a valid time. A record cut short by the end of the file
    // ends the walk; the records before it are kept.
    bool ReadDataFileInternal() override;

private:
    // Reads one header at the position; the number of bytes that arrived.
    int32_t ReadRecord(VHtiSampleRecord& record);
    void AddHtiSampleCalValues(const VHtiSampleRecord& record);

    int32_t SampleWidthKind = -1;
};

} // namespace Ostrolux
