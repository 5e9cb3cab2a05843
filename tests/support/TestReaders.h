#pragma once

// Readers of a small test format, for tests of the reader base, the registry and the scan.
//
// A test file is a magic text (8 bytes, "OXTEST01" unless a reader is given another), then records of
// one tag byte each followed by little-endian fields:
//   'T' int64 ticks                      UpdateTimeRange
//   'P' int64 ticks, f64 lat, f64 lon    AddPosition
//   'E' f64 lat, f64 lon                 UpdateExtents
//   'C' i32 id, u8 has, f64 value, i32 frequency type, i64 group    AddCalValue when new
//   'G' i32 n, then n calibration bodies as for 'C'    one group: IsNewCalGroup, then AddCalValue each
//   'N' i32 n                            AddPingCount
//   'F'                                  reading fails
//   'X'                                  a std::runtime_error escapes
//   'W'                                  calls VTestReader::OnWait (a test blocks there), then stops
//                                        when the scan was cancelled
// Any other byte, or a truncated record, fails the read. VTestFileBuilder writes such files.

#include "foundation/files/FileSystem.h"
#include "foundation/text/Strings.h"
#include "foundation/time/DateTime.h"
#include "readers/EchoDataFile.h"
#include "readers/ReaderRegistry.h"
#include "tests/support/ByteWriter.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <xxhash.h>

namespace Ostrolux::Test
{

inline constexpr std::string_view TestMagic = "OXTEST01";

// What distinguishes one test reader class from another.
struct VTestReaderKind
{
    uint32_t TypeCode = 0xB0000000;
    std::wstring Extension = L"tst"; // compared ignoring case
    std::string Magic = std::string(TestMagic);
};

// Counters and the wait hook shared by every test reader of the process.
struct VTestReaderStats
{
    std::atomic<int> ContentTests{0};
    std::atomic<int> Reads{0};
};
inline VTestReaderStats& TestReaderStats()
{
    static VTestReaderStats stats;
    return stats;
}

class VTestReader : public VEchoDataFile
{
public:
    VTestReader(std::unique_ptr<VBlockFile> file, VTestReaderKind kind)
        : VEchoDataFile(std::move(file)), Kind(std::move(kind))
    {
    }

    // Called with the reader by a 'W' record, on the reading thread; tests block there.
    static std::function<void(const VEchoDataFile&)>& OnWait()
    {
        static std::function<void(const VEchoDataFile&)> hook;
        return hook;
    }

    uint32_t GetDataFileType() const override { return Kind.TypeCode; }
    bool IsSupportedFileName(const std::wstring& path) const override
    {
        return EqualsIgnoreCase(GetFileExtension(path), Kind.Extension);
    }
    bool IsSupportedFile(VBlockFile& file) const override
    {
        ++TestReaderStats().ContentTests;
        std::string magic(Kind.Magic.size(), '\0');
        return file.Read(magic.data(), static_cast<int32_t>(magic.size())) ==
                   static_cast<int32_t>(magic.size()) &&
               magic == Kind.Magic;
    }
    std::unique_ptr<VEchoDataFile> CreateReader(std::unique_ptr<VBlockFile> file) const override
    {
        return std::make_unique<VTestReader>(std::move(file), Kind);
    }

    // The recording operations, for tests that drive them directly.
    using VEchoDataFile::AddCalValue;
    using VEchoDataFile::AddPingCount;
    using VEchoDataFile::AddPosition;
    using VEchoDataFile::IsNewCalGroup;
    using VEchoDataFile::IsNewCalValue;
    using VEchoDataFile::UpdateExtents;
    using VEchoDataFile::UpdateTimeRange;

protected:
    bool ReadDataFileInternal() override
    {
        if (!EnsureFileOpen())
            return true;
        ++TestReaderStats().Reads;
        VBlockFile& file = *GetFile();
        if (!file.Seek(static_cast<int64_t>(Kind.Magic.size()), 0))
            return true;
        for (;;)
        {
            if (IsCancelled())
                return false;
            char tag = 0;
            if (file.Read(&tag, 1) != 1)
                return false; // the end of the file
            switch (tag)
            {
            case 'T':
            {
                int64_t ticks = 0;
                if (!file.ReadValue(ticks))
                    return true;
                UpdateTimeRange(VDateTime(ticks));
                break;
            }
            case 'P':
            {
                int64_t ticks = 0;
                double latitude = 0, longitude = 0;
                if (!file.ReadValue(ticks) || !file.ReadValue(latitude) || !file.ReadValue(longitude))
                    return true;
                AddPosition(VDateTime(ticks), latitude, longitude);
                break;
            }
            case 'E':
            {
                double latitude = 0, longitude = 0;
                if (!file.ReadValue(latitude) || !file.ReadValue(longitude))
                    return true;
                UpdateExtents(latitude, longitude);
                break;
            }
            case 'C':
            {
                VCalValue value;
                if (!ReadCalValue(file, value))
                    return true;
                if (IsNewCalValue(value))
                    AddCalValue(value);
                break;
            }
            case 'G':
            {
                int32_t count = 0;
                if (!file.ReadValue(count) || count < 0 || count > 16)
                    return true;
                std::vector<VCalValue> group(static_cast<size_t>(count));
                for (VCalValue& value : group)
                {
                    if (!ReadCalValue(file, value))
                        return true;
                }
                if (IsNewCalGroup(group))
                {
                    for (const VCalValue& value : group)
                        AddCalValue(value);
                }
                break;
            }
            case 'N':
            {
                int32_t n = 0;
                if (!file.ReadValue(n))
                    return true;
                AddPingCount(n);
                break;
            }
            case 'F':
                return true;
            case 'X':
                throw std::runtime_error("test reader failure");
            case 'W':
                if (OnWait())
                    OnWait()(*this);
                if (IsCancelled())
                    return false;
                break;
            default:
                return true;
            }
        }
    }

private:
    static bool ReadCalValue(VBlockFile& file, VCalValue& value)
    {
        uint8_t hasValue = 0;
        if (!file.ReadValue(value.CalSettingID) || !file.ReadValue(hasValue) ||
            !file.ReadValue(value.Value) || !file.ReadValue(value.FreqDataType) ||
            !file.ReadValue(value.CalGroupID))
            return false;
        value.HasValue = hasValue != 0;
        return true;
    }

    VTestReaderKind Kind;
};

// The fingerprint that ComputeFingerprint gives for a file of these bytes.
inline std::wstring FingerprintOf(std::string_view bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX",
                  static_cast<unsigned long long>(XXH64(bytes.data(), bytes.size(), FingerprintSeed)));
    return std::wstring(text, text + std::strlen(text));
}

// A prototype of a test reader.
inline std::unique_ptr<VEchoDataFile> MakeTestPrototype(VTestReaderKind kind = {})
{
    return std::make_unique<VTestReader>(nullptr, std::move(kind));
}

// A registry of test prototypes, in the order given.
inline std::shared_ptr<VEchoDataFileReader> MakeTestRegistry(std::vector<VTestReaderKind> kinds = {{}})
{
    VReaderPrototypes prototypes;
    for (VTestReaderKind& kind : kinds)
        prototypes.push_back(MakeTestPrototype(std::move(kind)));
    return std::make_shared<VEchoDataFileReader>(std::move(prototypes));
}

// Writes a test file's bytes.
class VTestFileBuilder
{
public:
    explicit VTestFileBuilder(std::string_view magic = TestMagic) { W.Bytes(magic); }

    VTestFileBuilder& Time(const VDateTime& time)
    {
        W.U8('T').I64(time.Ticks());
        return *this;
    }
    VTestFileBuilder& Position(const VDateTime& time, double latitude, double longitude)
    {
        W.U8('P').I64(time.Ticks()).F64(latitude).F64(longitude);
        return *this;
    }
    VTestFileBuilder& Extents(double latitude, double longitude)
    {
        W.U8('E').F64(latitude).F64(longitude);
        return *this;
    }
    VTestFileBuilder& Cal(const VCalValue& value)
    {
        W.U8('C');
        CalBody(value);
        return *this;
    }
    VTestFileBuilder& CalGroup(const std::vector<VCalValue>& values)
    {
        W.U8('G').I32(static_cast<int32_t>(values.size()));
        for (const VCalValue& value : values)
            CalBody(value);
        return *this;
    }
    VTestFileBuilder& Pings(int32_t n)
    {
        W.U8('N').I32(n);
        return *this;
    }
    VTestFileBuilder& Fail()
    {
        W.U8('F');
        return *this;
    }
    VTestFileBuilder& Throw()
    {
        W.U8('X');
        return *this;
    }
    VTestFileBuilder& Wait()
    {
        W.U8('W');
        return *this;
    }
    VTestFileBuilder& Raw(std::string_view bytes)
    {
        W.Bytes(bytes);
        return *this;
    }

    const std::string& Bytes() const { return W.Str(); }

private:
    void CalBody(const VCalValue& value)
    {
        W.I32(value.CalSettingID)
            .U8(value.HasValue ? 1 : 0)
            .F64(value.Value)
            .I32(value.FreqDataType)
            .I64(value.CalGroupID);
    }

    VByteWriter W;
};

} // namespace Ostrolux::Test
