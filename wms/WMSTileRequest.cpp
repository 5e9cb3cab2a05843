/*
 * Maps image format codes to file extensions and names, compares and orders tile requests.
 */
#include "wms/WMSTileRequest.h"

#include "foundation/text/NumberText.h"

#include <tuple>

namespace Ostrolux
{

std::wstring GetImageExtension(VWMSImageType type)
{
    switch (type)
    {
    case WmsImageGif:
        return L".gif";
    case WmsImagePng:
        return L".png";
    case WmsImageJpeg:
        return L".jpg";
    case WmsImageBmp:
        return L".bmp";
    case WmsImageTiff:
        return L".tiff";
    default:
        // Covers WmsImageNone and any unknown code.
        return std::wstring();
    }
}

bool VWMSTileRequest::operator<(const VWMSTileRequest& other) const
{
    // The comparison is lexicographic: zoom 2 sorts before zoom 3 whatever the columns, then
    // column decides, then row.
    return std::tie(Zoom, Column, Row) < std::tie(other.Zoom, other.Column, other.Row);
}

bool VWMSTileRequest::operator==(const VWMSTileRequest& other) const
{
    return Zoom == other.Zoom && Column == other.Column && Row == other.Row && Box == other.Box;
}

std::wstring VWMSTileRequest::GetTileName() const
{
    return L"z" + FormatDouble(Zoom, 15, 15, 1) + L" x" + FormatDouble(Column, 15, 15, 1) + L" y" +
           FormatDouble(Row, 15, 15, 1);
}

} // namespace Ostrolux
