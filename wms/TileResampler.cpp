/*
 * Draws a tile image scaled into a target rectangle, either through QPainter or with a separable
 * Mitchell filter. The Mitchell path builds one list of source taps per visible target column and
 * one per visible row, and keeps them for as long as the geometry key stays the same. It then
 * filters the needed source rows horizontally into float rows and combines those rows vertically
 * for each visible target row. Each result is clamped to a valid premultiplied pixel and blended
 * over the target. Targets or sources in other pixel formats fall back to QPainter's smooth
 * scaling.
 */
#include "wms/TileResampler.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace Ostrolux
{

namespace
{

// Targets whose pixels the kernel writes directly: 0xAARRGGBB, premultiplied or opaque.
bool IsDirectFormat(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
}

// Clamps to [0, limit] and rounds to the nearest integer: 254.6 gives 255 and -3 gives 0.
uint32_t Channel(float value, float limit)
{
    const float clamped = std::clamp(value, 0.0f, limit);
    return static_cast<uint32_t>(clamped + 0.5f);
}

// Source-over of a premultiplied pixel onto a target pixel.
uint32_t Blend(uint32_t source, uint32_t target)
{
    const uint32_t alpha = source >> 24;
    // An opaque source replaces the target pixel, and an all-zero source leaves it as it is; only
    // the other cases need the per-channel arithmetic.
    if (alpha == 255)
        return source;
    if (source == 0)
        return target;
    const uint32_t inverse = 255 - alpha;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t s = (source >> shift) & 0xFF;
        const uint32_t d = (target >> shift) & 0xFF;
        // Each channel, alpha included, gets s + d·(255 − a)/255, rounded. For a = 128, s = 100
        // and d = 200: (200·127 + 127)/255 = 100, so the channel is 200. The min caps rounding at
        // 255.
        result |= std::min<uint32_t>(255, s + (d * inverse + 127) / 255) << shift;
    }
    return result;
}

} // namespace

void VNearestResampler::Draw(QImage& target, const QRect& destination, const QImage& source)
{
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // With smoothing off, QPainter samples the nearest pixel, and Qt does the clipping and
    // blending.
    painter.drawImage(QRectF(destination), source, QRectF(source.rect()));
}

double VMitchellResampler::Kernel(double x)
{
    // B = C = 1/3.
    constexpr double B = 1.0 / 3.0;
    constexpr double C = 1.0 / 3.0;
    x = std::fabs(x);
    if (x < 1)
        return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
    if (x < 2)
        return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x +
                (8 * B + 24 * C)) /
               6;
    return 0;
}

void VMitchellResampler::MakeWeights(const VAxisKey& key, VAxisWeights& weights)
{
    // Start begins with 0, so the taps of target i run from Start[i] to Start[i + 1]. MinIndex and
    // MaxIndex start inverted, so the first tap sets both.
    weights.Start.assign(1, 0);
    weights.Index.clear();
    weights.Weight.clear();
    weights.MinIndex = key.SourceSize;
    weights.MaxIndex = -1;
    const double scale = static_cast<double>(key.SourceSize) / key.DestinationSize;
    // When shrinking (scale > 1), the kernel and its support widen by the scale so that every
    // source pixel contributes; when enlarging, the support stays at ±2 source pixels.
    const double filterScale = std::max(1.0, scale);
    const double support = 2 * filterScale;
    for (int32_t i = 0; i < key.Count; ++i)
    {
        // The centre of target pixel First + i in source coordinates, with pixel centres aligned:
        // enlarging 100 to 400 (scale 0.25) maps target 0 to 0.5·0.25 − 0.5 = −0.375.
        const double center = (key.First + i + 0.5) * scale - 0.5;
        const auto first = static_cast<int64_t>(std::ceil(center - support));
        const auto last = static_cast<int64_t>(std::floor(center + support));
        const size_t begin = weights.Index.size();
        double sum = 0;
        for (int64_t t = first; t <= last; ++t)
        {
            const double w = Kernel((static_cast<double>(t) - center) / filterScale);
            if (w == 0)
                continue;
            // Pixels beyond the edges repeat the edge pixel.
            const auto index = static_cast<int32_t>(std::clamp<int64_t>(t, 0, key.SourceSize - 1));
            // t rises in order, so taps clamped to the same edge pixel arrive one after another
            // and merge into a single weight.
            if (weights.Index.size() > begin && weights.Index.back() == index)
                weights.Weight.back() += static_cast<float>(w);
            else
            {
                weights.Index.push_back(index);
                weights.Weight.push_back(static_cast<float>(w));
            }
            sum += w;
        }
        for (size_t k = begin; k < weights.Weight.size(); ++k)
        {
            // Divides by the sum so each target pixel's weights add up to 1, also where taps were
            // cut or merged at an edge.
            weights.Weight[k] = static_cast<float>(weights.Weight[k] / sum);
            weights.MinIndex = std::min(weights.MinIndex, weights.Index[k]);
            weights.MaxIndex = std::max(weights.MaxIndex, weights.Index[k]);
        }
        weights.Start.push_back(static_cast<int32_t>(weights.Index.size()));
    }
}

void VMitchellResampler::Draw(QImage& target, const QRect& destination, const QImage& source)
{
    if (source.isNull() || destination.isEmpty())
        return;
    // The direct kernel reads and writes 32-bit words as 0xAARRGGBB and needs a premultiplied
    // source; any other combination is drawn by QPainter.
    if (!IsDirectFormat(target) || source.format() != QImage::Format_ARGB32_Premultiplied)
    {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(destination), source, QRectF(source.rect()));
        return;
    }
    // Only the part of the destination inside the target is computed. First and Count in the keys
    // are that part's offset and size within the destination.
    const QRect visible = destination & target.rect();
    if (visible.isEmpty())
        return;

    const VAxisKey keyX{source.width(), destination.width(), visible.left() - destination.left(),
                        visible.width()};
    const VAxisKey keyY{source.height(), destination.height(), visible.top() - destination.top(),
                        visible.height()};
    // Weights depend only on sizes and the visible span, so repeated draws at the same geometry
    // skip MakeWeights, even with a different source image.
    if (!(keyX == KeyX))
    {
        MakeWeights(keyX, WeightsX);
        KeyX = keyX;
    }
    if (!(keyY == KeyY))
    {
        MakeWeights(keyY, WeightsY);
        KeyY = keyY;
    }

    // Horizontal pass over the source rows that the visible rows use.
    const size_t stride = static_cast<size_t>(keyX.Count) * 4;
    const int32_t firstRow = WeightsY.MinIndex;
    // Only source rows MinIndex to MaxIndex are used by any vertical tap. Rows holds them from
    // firstRow on.
    const int32_t rowCount = WeightsY.MaxIndex - WeightsY.MinIndex + 1;
    Rows.resize(stride * static_cast<size_t>(rowCount));
    SourceRow.resize(static_cast<size_t>(source.width()) * 4);
    for (int32_t r = 0; r < rowCount; ++r)
    {
        const auto* pixels = reinterpret_cast<const uint32_t*>(source.constScanLine(firstRow + r));
        float* unpacked = SourceRow.data();
        // Unpacks only the columns that some horizontal tap reads. Channel 0 is the low byte
        // (blue), and channel 3 is alpha.
        for (int32_t x = WeightsX.MinIndex; x <= WeightsX.MaxIndex; ++x)
        {
            const uint32_t p = pixels[x];
            unpacked[x * 4 + 0] = static_cast<float>(p & 0xFF);
            unpacked[x * 4 + 1] = static_cast<float>((p >> 8) & 0xFF);
            unpacked[x * 4 + 2] = static_cast<float>((p >> 16) & 0xFF);
            unpacked[x * 4 + 3] = static_cast<float>(p >> 24);
        }
        float* out = Rows.data() + stride * static_cast<size_t>(r);
        for (int32_t i = 0; i < keyX.Count; ++i)
        {
            float acc[4] = {0, 0, 0, 0};
            for (int32_t k = WeightsX.Start[i]; k < WeightsX.Start[i + 1]; ++k)
            {
                const float w = WeightsX.Weight[k];
                const float* in = unpacked + WeightsX.Index[k] * 4;
                for (int c = 0; c < 4; ++c)
                    acc[c] += w * in[c];
            }
            for (int c = 0; c < 4; ++c)
                out[i * 4 + c] = acc[c];
        }
    }

    // Vertical pass, clamped and blended into the target.
    Line.resize(stride);
    for (int32_t j = 0; j < keyY.Count; ++j)
    {
        float* line = Line.data();
        // Cleared for each target row because the taps accumulate into it.
        std::fill(Line.begin(), Line.end(), 0.0f);
        for (int32_t k = WeightsY.Start[j]; k < WeightsY.Start[j + 1]; ++k)
        {
            const float w = WeightsY.Weight[k];
            // Taps hold source row numbers, so firstRow is subtracted to find the row in Rows.
            const float* row = Rows.data() + stride * static_cast<size_t>(WeightsY.Index[k] - firstRow);
            for (size_t n = 0; n < stride; ++n)
                line[n] += w * row[n];
        }
        // The row is the visible top plus j, and the pointer starts at the visible left column.
        auto* pixels = reinterpret_cast<uint32_t*>(target.scanLine(visible.top() + j)) + visible.left();
        for (int32_t i = 0; i < keyX.Count; ++i)
        {
            const float* p = line + i * 4;
            // The kernel's negative lobes can push values past 0 or 255. Alpha is clamped to
            // 0..255 and each colour channel to that alpha, so the pixel stays valid
            // premultiplied.
            const uint32_t a = Channel(p[3], 255.0f);
            const auto limit = static_cast<float>(a);
            const uint32_t pixel =
                (a << 24) | (Channel(p[2], limit) << 16) | (Channel(p[1], limit) << 8) | Channel(p[0], limit);
            pixels[i] = Blend(pixel, pixels[i]);
        }
    }
}

} // namespace Ostrolux
