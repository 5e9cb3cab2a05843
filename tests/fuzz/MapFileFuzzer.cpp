// A map file the user picks (OSTROLUX_FUZZ_TARGET: "mif", "shp" or "way"): the input is written under
// the reader's extension, loaded, and every object drawn once into a small image over the file's
// bounds, which makes the shapefile's lazy polygon reads run.

#include "map/MapFile.h"
#include "tests/fuzz/FuzzQt.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/FixedWorldToScreen.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <string>
#include <string_view>

namespace
{

constexpr int ImageSide = 64;

std::string InputName()
{
    const std::string_view target = OSTROLUX_FUZZ_TARGET;
    if (target == "mif")
        return "input.mif";
    if (target == "shp")
        return "input.shp";
    if (target == "way")
        return "input.txt";
    Ostrolux::Fuzz::Fail("no map file target " + std::string(target));
}

volatile double Sink = 0;

} // namespace

// Qt starts before the first input, whose time limit its start would count against.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Ostrolux::Fuzz::StartQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Ostrolux;
    static const std::string name = InputName();
    const std::wstring path = Fuzz::WriteInput(name, data, size);
    const std::unique_ptr<VMapFile> file = CreateMapFile(path);
    if (!file)
        Fuzz::Fail("no map file for " + name);
    std::wstring error;
    const bool loaded = file->Load(error);
    VDoubleRect view = file->Bounds;
    const bool usable = std::isfinite(view.MinX) && std::isfinite(view.MaxX) && std::isfinite(view.MinY) &&
                        std::isfinite(view.MaxY) && view.MaxX - view.MinX > 1e-9 &&
                        view.MaxY - view.MinY > 1e-9;
    if (!usable)
        view = VDoubleRect(-180, -90, 180, 90);
    QImage image(ImageSide, ImageSide, QImage::Format_RGB32);
    image.fill(Qt::white);
    const Test::VFixedWorldToScreen transform(view, ImageSide, ImageSide);
    try
    {
        QPainter painter(&image);
        file->Draw(&transform, painter, view);
    }
    catch (const std::exception&)
    {
        // The file could not be opened again for drawing: the map view reports it.
    }
    Sink = Sink + loaded + static_cast<double>(error.size() + file->Objects->Count()) + image.pixel(0, 0);
    return 0;
}
