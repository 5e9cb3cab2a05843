#pragma once

// The reader of BioSonics DT4 echosounder files (extension "dt4").
//
// The reader walks the tuple chain (readers/BiosonicsDT4Types.h) once: time tuples give the time
// reference, from which the sounder's millisecond clock dates positions and NMEA text; ping tuples
// are counted; the header tuples give the frequency and the pulse length.

#include "readers/BiosonicsDT4Types.h"
#include "readers/EchoDataFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Ostrolux
{

class VBiosonicsDT4File : public VEchoDataFile
{
public:
    explicit VBiosonicsDT4File(std::unique_ptr<VBlockFile> file);

    uint32_t GetDataFileType() const override { return 0x80000000; }
    // The extension is "dt4", in any case.
    bool IsSupportedFileName(const std::wstring& path) const override;
    // The name test passes and the first tuple is complete.
    bool IsSupportedFile(VBlockFile& file) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;

    // The layout generation the tuples announced: 1 (type 1), 2 (type 24), 3 (type 30 with a 12-byte
    // payload), 4 (type 30 of any other length); -1 before any of them.
    int32_t GetDt4Version() const { return Dt4Version; }

protected:
    // True when reading failed: a tuple header or time payload cut short (logged), a header tuple cut
    // short, or a position tuple of an unknown length. A tuple that would end beyond the file ends the
    // walk without failure.
    bool ReadDataFileInternal() override;

private:
    using VTimeTuple = BiosonicsDT4::VDt4TimeTuple;

    // What one read of the chain has seen so far.
    struct VWalk
    {
        std::optional<VTimeTuple> Current; // T, the latest time reference
        std::optional<VTimeTuple> First;   // F, the file's first time reference
        int32_t SystemMs = 0;              // the last sounder clock value seen
        bool Failed = false;
    };

    // The backlink of the tuple at start holds N + 6; the position is kept.
    static bool IsTupleComplete(VBlockFile& file, int64_t start, uint16_t payloadSize);
    // The time of the sounder clock value relative to a reference; invalid without one.
    static VDateTime ClockTime(const std::optional<VTimeTuple>& reference, int32_t systemMs);

    void HandleTuple(VBlockFile& file, uint16_t type, uint16_t payloadSize, VWalk& walk);
    void ReadHeaderTuple(VBlockFile& file, int32_t size, int32_t pulseLengthOffset, int32_t frequencyOffset,
                         VWalk& walk);
    void ReadTimeTuple(VBlockFile& file, uint16_t type, uint16_t payloadSize, VWalk& walk);
    void ReadPositionTuple(VBlockFile& file, uint16_t payloadSize, VWalk& walk);
    // The NMEA position sentences of a text, each recorded at the given time.
    void ParseNmeaText(const std::string& bytes, const VDateTime& time);
    void AddNewCalValue(int32_t calSettingId, double value, int32_t freqDataType);

    int32_t Dt4Version = -1;
    bool TimeTupleSeen = false;
};

} // namespace Ostrolux
