#include "map/ShapeFile.h"

#include "foundation/files/File.h"
#include "foundation/files/NetworkShare.h"
#include "foundation/text/Format.h"
#include "map/EsriObject.h"
#include "map/WebMercator.h"

#include <array>

namespace Ostrolux
{

using Detail::BigEndianInt32;
using Detail::LittleEndianDouble;
using Detail::LittleEndianInt32;

namespace
{

constexpr int32_t HeaderSize = 100;
constexpr int32_t RecordHeaderSize = 8;

// The coordinate kind in which both corners of the header's box are valid, or 0 when there is none.
int32_t CoordinateKindOf(const std::array<unsigned char, HeaderSize>& header)
{
    const VGeoPoint min(LittleEndianDouble(header.data() + 36), LittleEndianDouble(header.data() + 44));
    const VGeoPoint max(LittleEndianDouble(header.data() + 52), LittleEndianDouble(header.data() + 60));
    if (IsValidDegrees(min) && IsValidDegrees(max))
        return CoordinateKindDegrees;
    if (IsValidDegrees(WebMercatorToGeographic(min)) && IsValidDegrees(WebMercatorToGeographic(max)))
        return CoordinateKindWebMercator;
    return 0;
}

} // namespace

std::unique_ptr<VMapFile> VShapeFile::Clone() const
{
    return std::unique_ptr<VMapFile>(new VShapeFile(*this));
}

bool VShapeFile::Parse(std::wstring& errorText)
{
    const std::wstring cannotOpen = L"Failed to open shape file '" + FileName + L"'.";
    bool failed = false;
    try
    {
        VBlockFile file(UncToLocalPath(FileName));
        // The records' counts are checked against the file's size, which this caches.
        file.GetSize();
        std::array<unsigned char, HeaderSize> header{};
        const int32_t kind =
            file.Read(header.data(), HeaderSize) == HeaderSize ? CoordinateKindOf(header) : 0;
        if (kind == 0)
        {
            errorText = cannotOpen;
            Failed = true;
            return false;
        }
        const int32_t shapeType = LittleEndianInt32(header.data() + 32);
        // Every pass moves the position on: the record header is read, and no record's content leads
        // back before what was read of it.
        while (!failed && !file.IsEof())
        {
            std::array<unsigned char, RecordHeaderSize> recordHeader{};
            file.Read(recordHeader.data(), RecordHeaderSize);
            const int64_t contentLength = 2 * int64_t{BigEndianInt32(recordHeader.data() + 4)};
            std::unique_ptr<VEsriObject> record = CreateEsriObject(shapeType, kind, contentLength);
            if (!record)
            {
                errorText = Format(L"ESRI shape type %d not currently supported", shapeType);
                failed = true;
            }
            else if (!record->ReadRecord(file, errorText))
                failed = true;
            else
                AddObject(std::move(record));
        }
    }
    catch (const VFileError&)
    {
        errorText = cannotOpen;
        Failed = true;
        return false;
    }
    if (failed)
    {
        Failed = true;
        return false;
    }
    return true;
}

} // namespace Ostrolux
