#pragma once

// Resamplers that draw a whole tile image scaled into a rectangle of a target image: the nearest pixel
// for tiles shown at their size or smaller, and a Mitchell kernel (B = C = 1/3) for enlarged ones. Both
// blend the premultiplied source over the target and touch only the part of the rectangle that lies
// inside the target.

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

namespace Ostrolux
{

class VTileResampler
{
public:
    virtual ~VTileResampler() = default;
    // Draws all of source scaled to destination (which may reach outside the target) over the target.
    virtual void Draw(QImage& target, const QRect& destination, const QImage& source) = 0;
};

// Each target pixel takes the source pixel under its centre.
class VNearestResampler : public VTileResampler
{
public:
    void Draw(QImage& target, const QRect& destination, const QImage& source) override;
};

// Separable cubic filtering with the Mitchell-Netravali kernel: a horizontal pass over the source rows
// that the visible target rows need, then a vertical pass, in premultiplied floating point, clamped to
// valid premultiplied pixels. A shrinking axis widens the kernel by the scale. The weights of the last
// geometry are kept, so a tile drawn again at the same place and scale reuses them.
class VMitchellResampler : public VTileResampler
{
public:
    // The kernel's value at distance x: 0 from |x| = 2 on.
    static double Kernel(double x);

    void Draw(QImage& target, const QRect& destination, const QImage& source) override;

    // The contributions of the source pixels to one target column or row.
    struct VAxisWeights
    {
        // For target index i (counted from the first visible one): the taps Start[i] to Start[i + 1]
        // of Index and Weight.
        std::vector<int32_t> Start;
        std::vector<int32_t> Index;
        std::vector<float> Weight;
        int32_t MinIndex = 0;
        int32_t MaxIndex = -1;
    };

private:
    struct VAxisKey
    {
        int32_t SourceSize = 0;
        int32_t DestinationSize = 0;
        int32_t First = 0;
        int32_t Count = 0;
        bool operator==(const VAxisKey&) const = default;
    };
    static void MakeWeights(const VAxisKey& key, VAxisWeights& weights);

    VAxisKey KeyX;
    VAxisKey KeyY;
    VAxisWeights WeightsX;
    VAxisWeights WeightsY;
    // The horizontal pass: one row of floats (4 per visible target column) per source row needed.
    std::vector<float> Rows;
    std::vector<float> SourceRow;
    std::vector<float> Line;
};

} // namespace Ostrolux
