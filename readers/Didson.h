#pragma once

// The readers of DIDSON (".ddf") and ARIS (".aris") imaging-sonar files.
//
// Both read the frame count of the file header as the ping count, and every frame header for its
// time and position (readers/DidsonTypes.h); the sample data are skipped. Frames that repeat the
// previous frame's time are spread one millisecond apart. The frame layout depends on the file
// version; the helpers of namespace NDidson hide the two layouts.

#include "readers/DidsonTypes.h"
#include "readers/EchoDataFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ostrolux
{

namespace NDidson
{

// The file version named by the first four bytes of a file (0 when they name none).
int32_t FileVersionOf(const unsigned char (&signature)[4]);
// The display name of a file version: "UNKNOWN", "DDF_00" ... "DDF_04", "ARIS"; "UNKNOWN" for others.
std::wstring FileVersionName(int32_t version);

// The time of a frame header of at least MinFrameHeaderSize bytes: the version-6 time stamps when
// the header carries the version-6 signature, else the calendar fields; invalid when they do not
// form a date of 1970-2999.
VDateTime DidsonFrameTime(const unsigned char* frameHeader);

// Reads the headers of one file layout. The file is not owned.
class VDidsonFileReader
{
public:
    explicit VDidsonFileReader(VBlockFile& file);
    virtual ~VDidsonFileReader() = default;
    VDidsonFileReader(const VDidsonFileReader&) = delete;
    VDidsonFileReader& operator=(const VDidsonFileReader&) = delete;

    // Read the whole header at the current position into its buffer; true when it all arrived.
    virtual bool ReadFileHeader();
    virtual bool ReadFrameHeader();
    // Moves to the first frame, just after the file header.
    virtual void SeekToFirstFrame();
    // The file header, loaded once from offset 0 (the position is kept); a failed load leaves the
    // buffer zero and is tried again at the next call.
    virtual const unsigned char* GetFileHeader();
    // The last frame header read.
    virtual const unsigned char* GetFrameHeader() const { return FrameHeader.data(); }
    virtual int32_t GetFileHeaderSize() const = 0;
    virtual int32_t GetFrameHeaderSize() const = 0;

protected:
    // Sizes the buffers; called by the layouts' constructors.
    void AllocateBuffers();

private:
    VBlockFile& File;
    bool Loaded = false;
    std::vector<unsigned char> FileHeader;
    std::vector<unsigned char> FrameHeader;
};

// File version 4: 512-byte file header, 256-byte frame headers.
class VDidsonFileReaderDDF_03 : public VDidsonFileReader
{
public:
    explicit VDidsonFileReaderDDF_03(VBlockFile& file);
    int32_t GetFileHeaderSize() const override { return 512; }
    int32_t GetFrameHeaderSize() const override { return 256; }
};

// File versions 5 and 6: 1024-byte file and frame headers.
class VDidsonFileReaderDDF_04 : public VDidsonFileReader
{
public:
    explicit VDidsonFileReaderDDF_04(VBlockFile& file);
    int32_t GetFileHeaderSize() const override { return 1024; }
    int32_t GetFrameHeaderSize() const override { return 1024; }
};

} // namespace NDidson

// What the DIDSON and ARIS readers share: the walk over the frames.
class VDidsonARISFile : public VEchoDataFile
{
public:
    explicit VDidsonARISFile(std::unique_ptr<VBlockFile> file);
    ~VDidsonARISFile() override;

    // The content is checked when reading: only the name test.
    bool IsSupportedFile(VBlockFile& file) const override;

    // The file version from the first four bytes, cached once it is known (0 is asked again).
    int32_t GetDidsonFileVersion();
    // The frame-layout helper of the file version, made once; null for a version that is not read.
    NDidson::VDidsonFileReader* GetFrameReader();

protected:
    // True when the file cannot be opened, its version is not 4, 5 or 6, or a frame's time is not a
    // valid time. A truncated last frame header ends the read without failure.
    bool ReadDataFileInternal() override;

private:
    VDateTime LastFrameTime;
    int32_t RepeatCount = 0;
    std::unique_ptr<NDidson::VDidsonFileReader> FrameReader;
    int32_t FileVersion = 0;
};

class VDidsonFile : public VDidsonARISFile
{
public:
    using VDidsonARISFile::VDidsonARISFile;

    uint32_t GetDataFileType() const override { return 0xE6000000; }
    // The extension is "ddf", in any case.
    bool IsSupportedFileName(const std::wstring& path) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;
};

class VArisFile : public VDidsonARISFile
{
public:
    using VDidsonARISFile::VDidsonARISFile;

    uint32_t GetDataFileType() const override { return 0x91000000; }
    // The extension is "aris", in any case.
    bool IsSupportedFileName(const std::wstring& path) const override;
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override;
};

} // namespace Ostrolux
