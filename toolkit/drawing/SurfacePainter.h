#pragma once

// Painting on and with pixel buffers through Qt. A buffer is seen as a QImage over its own memory
// (no copy; ARGB32 premultiplied for 4-byte pixels, RGB888 for 3), whose rows are the buffer's
// memory rows. A bottom-up buffer's image therefore shows the picture upside down: the painter and
// the drawing helpers here mirror it, so that callers always work in picture coordinates (y = 0 at
// the top). Painting must end before the pixel rules read or write the memory.

#include "toolkit/drawing/IntGeometry.h"
#include "toolkit/drawing/PixelBuffer.h"

#include <QImage>
#include <QPainter>

namespace Ostrolux
{

// A pixel buffer and the one QImage over its memory, kept together so that the image never outlives
// or misses the memory it shows: a null image while the buffer holds none. Movable, not copyable.
// Hand out the image by reference: a second QImage copy would make a painter detach (copy) the memory
// and paint into the copy.
class VPixelImage
{
public:
    VPixelImage() = default;
    VPixelImage(VPixelImage&& other) noexcept;
    VPixelImage& operator=(VPixelImage&& other) noexcept;
    VPixelImage(const VPixelImage&) = delete;
    VPixelImage& operator=(const VPixelImage&) = delete;
    ~VPixelImage() = default;

    // VPixelBuffer::Allocate, then the image over the new memory.
    bool Allocate(int bytesPerPixel, int width, int height, bool bottomUp);
    void Release();

    VPixelBuffer& GetBuffer() { return Buffer; }
    const VPixelBuffer& GetBuffer() const { return Buffer; }
    QImage& GetImage() { return Image; }
    const QImage& GetImage() const { return Image; }

private:
    VPixelBuffer Buffer;
    // Declared after the buffer, so that it goes first.
    QImage Image;
};

// A painter on a buffer's image, mirrored when the buffer is bottom-up, with antialiasing on.
class VSurfacePainter : public QPainter
{
public:
    VSurfacePainter(QImage& view, bool bottomUp);
};

// Draws the part source (picture coordinates) of an image over a buffer the right way up, with its
// top-left corner at `at` in the painter's coordinates, blended by its alpha (source over) at the
// given opacity (0..255, on top of the painter's own).
void DrawSurfaceImage(QPainter& target, const QImage& view, bool bottomUp, const VIntRect& source,
                      const VIntPoint& at, int opacity = 255);

} // namespace Ostrolux
