#pragma once

// The reader of Kongsberg Mesotech M3 beamformed recordings (extension "imb" or all digits).
//
// The reader walks the ping records (readers/KongsbergM3Types.h) and takes from each ping block the
// time, the position, the frequency and the pulse length; every complete record counts as a ping.

#include "readers/EchoDataFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ostrolux
{

class VKongsbergM3File : public VEchoDataFile
{
public:
    explicit VKongsbergM3File(std::unique_ptr<VBlockFile> file);

    uint32_t GetDataFileType() const override { return 0x8F000000; }
    // The extension is "imb" in any case, or decimal digits only.
    bool IsSupportedFileName(const std::wstring& path) const override;
    // The name test passes and the file begins with the two sync words and record kind 0x1001 or
    // 0x1002.
    bool IsSupportedFile(VBlockFile& file) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;

    // The time of a ping block (KongsbergM3::PingBlockSize bytes): its time stamp moved back by its
    // time-zone offset. An offset that is not finite or beyond a day counts as 0.
    static VDateTime M3PingTime(const unsigned char* pingBlock);

protected:
    // True when the file cannot be opened (logged), a record does not begin with the sync words,
    // its size factors multiply to 0, or its trailer does not repeat its length before the end of
    // the file. A record cut by the end of the file ends the read without failure.
    bool ReadDataFileInternal() override;

private:
    void AddNewCalValue(int32_t calSettingId, uint32_t scaledValue, int32_t freqDataType);
};

} // namespace Ostrolux
