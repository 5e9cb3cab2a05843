#pragma once

// Readers of EK500-format telegram logs (readers/Ek5Types.h):
//   VEk5File   ".ek5"          "Tindrel 500"   int16 lengths, telegrams up to 1472 bytes
//   VDgFile    ".dg"           "ER60"          uint32 lengths, telegrams up to 1472 bytes
//   VDgNFile   ".dg0".."dg9"   "EY500/EP500"   uint32 lengths, telegrams up to 20012 bytes, fragmented
//                                              echo telegrams
// Telegrams carry only a time of day; the date comes from the date telegrams LL and VL. The walk
// collects times of day and NMEA sentences, and when the file is done places them on calendar days,
// records the positions and widens the time range. Pings are counted from the echo telegrams; the dg
// reader also reads frequency and pulse length from the parameter telegrams ("PE").

#include "foundation/time/DateTime.h"
#include "readers/EchoDataFile.h"
#include "readers/Ek5Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Ostrolux
{

class VEk5File : public VEchoDataFile
{
public:
    explicit VEk5File(std::unique_ptr<VBlockFile> file);

    uint32_t GetDataFileType() const override { return 0x20000000; }
    // The extension is "ek5", in any case.
    bool IsSupportedFileName(const std::wstring& path) const override;
    // The name test of the open file's name; the content is not examined.
    bool IsSupportedFile(VBlockFile& file) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;

protected:
    bool ReadDataFileInternal() override { return ParseTelegrams(false); }

    // Walks the telegrams; true on failure. A file without a date telegram fails; a last telegram cut
    // short by the end of the file ends the walk, and what was read before it stays.
    bool ParseTelegrams(bool withFragmentHeaders);

    // dgN: with the letter's flag on, tests the 6 bytes at the body start (the file position, which
    // is kept) and turns the flag off for good when they are no fragment header. Returns the flag.
    virtual bool CheckFragmentHeader(bool& letterFlag, int32_t bodyLength);
    // Reads the int16 fragment index at the body start (bodyLength shrinks by 2): true when its low
    // 15 bits are 0. False when the 2 bytes cannot be read.
    virtual bool IsFirstFragment(int32_t& bodyLength, bool fragmentFlag);
    // A "PE" parameter text, "name=value".
    virtual void HandleParameterText(const std::wstring& text);
    // Reads the header at the file position: false on a short read or a length above the format's
    // limit (bodyLength 0 then); valid reports VEk5TelegramHeader::IsValid.
    virtual bool ReadTelegramHeader(VEk5TelegramHeader& header, int32_t& bodyLength, bool& valid);
    // The header's size in the file.
    virtual int32_t TelegramHeaderSize() const { return Ek5::Ek5HeaderSize; }

    // Reads a dg header of 16 bytes whose uint32 length must not exceed maxLength.
    bool ReadDgTelegramHeader(VEk5TelegramHeader& header, int32_t& bodyLength, bool& valid,
                              uint32_t maxLength);

    // The last resolved date-time per telegram kind.
    std::array<VDateTime, Ek5::KindCount> LastTimeByKind;
    // The time of day (a span) of the latest timed telegram.
    VDateTime CurrentTimeOfDay;
    // The date-time given to the first timed telegram.
    VDateTime StartEstimate;
    // The kind of the latest timed telegram.
    int32_t CurrentKind = 0;

private:
    // The date-time of tod placed on the day that lies nearest the last time of its kind.
    VDateTime ResolveTimeOfDay(int32_t kind, const VDateTime& tod);
};

class VDgFile : public VEk5File
{
public:
    using VEk5File::VEk5File;

    uint32_t GetDataFileType() const override { return 0x7E000000; }
    // The extension is "dg", in any case.
    bool IsSupportedFileName(const std::wstring& path) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;

protected:
    // "Frequency" and "Pulse Length" of the menu texts become calibration values.
    void HandleParameterText(const std::wstring& text) override;
    bool ReadTelegramHeader(VEk5TelegramHeader& header, int32_t& bodyLength, bool& valid) override;
    int32_t TelegramHeaderSize() const override { return Ek5::DgHeaderSize; }
};

class VDgNFile : public VEk5File
{
public:
    using VEk5File::VEk5File;

    uint32_t GetDataFileType() const override { return 0x30000000; }
    // The extension is "dg" followed by one digit, in any case.
    bool IsSupportedFileName(const std::wstring& path) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;

protected:
    bool ReadDataFileInternal() override { return ParseTelegrams(true); }
    bool CheckFragmentHeader(bool& letterFlag, int32_t bodyLength) override;
    bool IsFirstFragment(int32_t& bodyLength, bool fragmentFlag) override;
    bool ReadTelegramHeader(VEk5TelegramHeader& header, int32_t& bodyLength, bool& valid) override;
    int32_t TelegramHeaderSize() const override { return Ek5::DgHeaderSize; }
};

} // namespace Ostrolux
