#pragma once

// Readers of Simrad ".raw" datagram files.
//
// VSimradRawFile walks the datagrams of a file (readers/SimradRawTypes.h): times come from the RAW
// datagrams, positions from the NMEA position sentences of NME0 datagrams, and each format's
// HandleDatagram reads what it needs of the RAW or XML datagrams. VEk6RawFile (sounders of the EK60
// generation: EK60, ES60, ER60, ...) and VME70RawFile (the ME70 multibeam) read files whose first
// datagram is the fixed-layout configuration CON0; the EK80 family (readers/Ek80Raw.h) shares the walk.

#include "readers/EchoDataFile.h"
#include "readers/SimradRawTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ostrolux
{

class VSimradRawFile : public VEchoDataFile
{
public:
    explicit VSimradRawFile(std::unique_ptr<VBlockFile> file);

    // The extension is "raw", in any case.
    bool IsSupportedFileName(const std::wstring& path) const override;

protected:
    // Walks every datagram of the file; true when reading failed. A datagram whose length is negative
    // or whose leading and trailing lengths differ fails the read; a last datagram cut short by the
    // end of the file ends the walk, and what was read before it stays. Cancellation ends the walk
    // without failure.
    bool ReadDataFileInternal() override;

    // Called for every XML datagram and for every RAW datagram with a time stamp; bodyPosition is the
    // file offset of the body. This one reads RAW0: a ping of a configured channel counts once and
    // gives the channel's frequency, the pulse length and the transmit power.
    virtual void HandleDatagram(const VSimradDatagramHeader& header, int64_t bodyPosition);

    // Loads the CON0 configuration (the first datagram) once; the file position is kept. A
    // transceiver count that the datagram cannot hold leaves no channel configured.
    void LoadConfiguration();

    // The text of an NME0 datagram of length L whose first 7 body bytes are first7: their first 6,
    // a comma, then the rest of the body up to its first zero byte. Empty when the body holds no
    // more than those 7 bytes.
    std::wstring ReadNmeaText(int32_t length, const char (&first7)[7]);

    // A value with HasValue rounded to its setting's decimals; false for one that is not a finite
    // number, which is no setting (NaN never equals itself, so it would be added for every datagram).
    static bool RoundCalValue(VCalValue& value);
    // The value rounded (RoundCalValue) and appended unless an equal value is there; a value that is
    // not a finite number is left out.
    void AddNewCalValue(VCalValue value);

    // Content tests of the CON0 readers: the name test passes, the first datagram is CON0, and its
    // body holds the sounder name's first count bytes, which are read into name.
    bool ReadSounderName(VBlockFile& file, char* name, int32_t count) const;

    // N from CON0; -1 while the configuration is not loaded.
    int32_t TransceiverCount = -1;
    // The CON0 body bytes 0-515, once loaded.
    std::vector<char> ConfigurationHeader;
    // The N transducer records of CON0, 320 bytes each, channel 1 first.
    std::vector<char> Transducers;

private:
    // What one datagram of the walk does.
    enum class DatagramStep
    {
        Next,      // go on with the next datagram
        EndOfWalk, // stop; what was read stays
        Failure    // stop; the read failed
    };
    DatagramStep ReadDatagram(VBlockFile& file, int64_t position, int64_t& next);
    void HandleNmeaDatagram(const VSimradDatagramHeader& header, int64_t bodyPosition);

    // The frequency, pulse length and power (bit patterns) that each channel's RAW0 datagrams offered
    // last, channel 1 first: a datagram that repeats them has nothing new to add.
    std::vector<std::optional<std::array<uint32_t, 3>>> OfferedSettings;
};

// Files of the EK60 generation: the sounder name in CON0 is 'E' followed by A, K, Q, R, S or Y.
class VEk6RawFile : public VSimradRawFile
{
public:
    using VSimradRawFile::VSimradRawFile;

    uint32_t GetDataFileType() const override { return 0xB0000000; }
    bool IsSupportedFile(VBlockFile& file) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;
};

// Files of the ME70 multibeam: the sounder name in CON0 is "ME70" or "MBES".
class VME70RawFile : public VSimradRawFile
{
public:
    using VSimradRawFile::VSimradRawFile;

    uint32_t GetDataFileType() const override { return 0x87000000; }
    bool IsSupportedFile(VBlockFile& file) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;
};

} // namespace Ostrolux
