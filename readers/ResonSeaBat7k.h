#pragma once

// The reader of Reson SeaBat 7k (".s7k") files.
//
// The reader walks the records (readers/ResonSeaBat7kTypes.h): the frame times of the known record
// types give the time range, Position records the track, and the beam data records (7008 and 7018)
// the ping count. It stores no calibration values of its own.

#include "readers/EchoDataFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ostrolux
{

class VResonSeaBat7kFile : public VEchoDataFile
{
public:
    explicit VResonSeaBat7kFile(std::unique_ptr<VBlockFile> file);

    uint32_t GetDataFileType() const override { return 0x88000000; }
    // The extension is "s7k", in any case.
    bool IsSupportedFileName(const std::wstring& path) const override;
    // The name test only.
    bool IsSupportedFile(VBlockFile& file) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;

    // The time of a 64-byte record frame; invalid when its seconds are not a number within a day.
    static VDateTime RecordTime(const unsigned char* frame);

protected:
    // True when the file cannot be opened (logged), a frame is short or corrupt (logged), a Position
    // record does not fit the file (logged), or the scan was cancelled.
    bool ReadDataFileInternal() override;

private:
    // Reads the rest of a Position record whose frame began at start; false when it does not fit the
    // file.
    bool ReadPositionRecord(VBlockFile& file, int64_t start, uint32_t size, const VDateTime& time);
};

} // namespace Ostrolux
