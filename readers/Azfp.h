#pragma once

// The reader of ASL AZFP echosounder data files (up to four frequency channels). A data file is a
// sequence of records (readers/AzfpTypes.h); the reader takes the record times, counts one ping per
// channel per record, and stores each channel's pulse length from the record header and its
// frequency from the instrument's XML configuration file in the data file's folder.

#include "readers/AzfpTypes.h"
#include "readers/EchoDataFile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ostrolux
{

class VAzfpFile : public VEchoDataFile
{
public:
    explicit VAzfpFile(std::unique_ptr<VBlockFile> file);

    uint32_t GetDataFileType() const override { return 0x94000000; }
    // The whole extension matches "(0[\dAB]{2}|[\dAB]{2}[AB])", ignoring case.
    bool IsSupportedFileName(const std::wstring& path) const override;
    // The name test, then the first record flag.
    bool IsSupportedFile(VBlockFile& file) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;

    // The largest configuration file that is read; a larger one counts as unreadable.
    static constexpr int64_t MaxInstrumentXmlSize = 1024 * 1024;

    // The text of the instrument configuration beside the data file (the first "*.cfg", else the
    // first "*.xml", names matched ignoring case), everything outside the mark-up blanked; empty when
    // there is none or it reads short. Loaded once.
    const std::string& LoadInstrumentXml();

protected:
    // Fails when a record starts with an unknown flag, a flag or header is cut short, or a record
    // names more than four channels (logged).
    bool ReadDataFileInternal() override;

private:
    // The frequency of channel 0..3 and the pulse length from the header.
    void AddChannelCalibration(int32_t channel, const VAzfpHeader& header);
    // The channel frequencies (kHz) from the configuration, parsed at the first use.
    const std::vector<std::optional<double>>& ChannelFrequencies();

    std::string InstrumentXml;
    std::optional<std::vector<std::optional<double>>> Frequencies;
    // Per channel, the pulse length whose values were last added (records repeat them).
    std::array<std::optional<uint16_t>, Azfp::MaxChannels> OfferedPulseLength;
};

} // namespace Ostrolux
