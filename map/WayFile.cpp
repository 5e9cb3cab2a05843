/*
 * Reads a waypoint file line by line into one polyline through all waypoints, plus a text label
 * for each. The polyline is added to Objects before reading so points can be appended in file
 * order; if no line yields a waypoint, it is deleted again and the file loads empty.
 */
#include "map/WayFile.h"

#include "foundation/files/File.h"
#include "foundation/files/TextReader.h"
#include "foundation/math/Numeric.h"
#include "foundation/text/Tokenizer.h"

#include <cstdint>
#include <limits>

namespace Ostrolux
{

std::unique_ptr<VMapFile> VWayFile::Clone() const
{
    return std::unique_ptr<VMapFile>(new VWayFile(*this));
}

bool VWayFile::Parse(std::wstring& errorText)
{
    VUnicodeTokenInStream stream;
    VMapPLine* track = nullptr;
    size_t waypoints = 0;
    try
    {
        stream.Open(FileName);
        // Objects owns the polyline; track is only a borrowed pointer used to append points and,
        // at the end, to delete it.
        track = static_cast<VMapPLine*>(Objects->Add(std::make_unique<VMapPLine>()));
        while (!stream.IsEof())
        {
            const std::wstring line = stream.ReadLine(std::numeric_limits<int32_t>::max());
            if (line.empty() || line.front() == L'*')
                continue;
            const VTokenizer fields(line, L",");
            if (fields.Count() != 3)
                continue;
            // Field 1 is latitude and field 2 longitude; VGeoPoint takes longitude first, so the
            // order swaps below.
            const double latitude = NmeaToDegrees(WideToDouble(fields.GetToken(1)));
            const double longitude = NmeaToDegrees(WideToDouble(fields.GetToken(2)));
            auto label = std::make_unique<VMapText>();
            label->Set(fields.GetToken(0), longitude, latitude);
            AddObject(std::move(label));
            track->AddPoint(VGeoPoint(longitude, latitude));
            ++waypoints;
        }
    }
    catch (const VFileError&)
    {
        errorText = L"Failed to open waypoint file '" + FileName + L"'.";
        Failed = true;
        return false;
    }
    stream.Close();
    if (waypoints > 0)
    {
        // Bounds come from the finished polyline, which holds every waypoint that has a label.
        JoinBounds(track->UpdateBounds());
        return true;
    }
    // The empty polyline would otherwise stay in Objects.
    Objects->Delete(track);
    if (!NoPointsReported)
    {
        NoPointsReported = true;
        errorText = L"Map waypoint file '" + FileName + L"' contains no points.  It may be an invalid file.";
    }
    return true;
}

} // namespace Ostrolux
