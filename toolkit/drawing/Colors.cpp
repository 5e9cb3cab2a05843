/*
 * Implements colour lookup and per-channel arithmetic on 32-bit colours whose low three bytes are
 * red, green and blue. System colours are resolved through one process-wide source pointer that
 * starts as the fixed table and is swapped by SetSystemColors; ColorToRGB, BlendColors and
 * ColorBrightness read it, and nothing else does. The arithmetic helpers split a colour into
 * channels with Channel, compute each channel separately, and rebuild the result from zero with
 * WithChannel, which drops the top byte except in ScaleColor.
 */
#include "toolkit/drawing/Colors.h"

#include "foundation/text/Strings.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace Ostrolux
{

namespace
{

constexpr uint32_t ChannelMasks[] = {0x0000FF, 0x00FF00, 0xFF0000};

// Index 0 is red, 1 green, 2 blue.
uint32_t Channel(TColor color, int index)
{
    return (color >> (8 * index)) & 0xFF;
}

// ORs rather than replaces, so the channel must still be zero in color and value at most 255;
// every caller starts from 0 and sets each channel once.
TColor WithChannel(TColor color, int index, uint32_t value)
{
    return color | value << (8 * index);
}

// A channel value computed in double precision: truncated, limited to 0..255 (NaN gives 0).
uint32_t ClampedChannel(double value)
{
    const double v = std::trunc(value);
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return static_cast<uint32_t>(v);
}

// Negative and too-large indices both give 0, so callers need no range check.
template <size_t N> TColor TableColor(const TColor (&table)[N], int index)
{
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : 0;
}

// Windows' default desktop colours, by system colour index.
constexpr TColor FixedSystemColors[] = {
    RGBColor(200, 200, 200), // clScrollBar
    RGBColor(0, 0, 0),       // clBackground
    RGBColor(153, 180, 209), // clActiveCaption
    RGBColor(191, 205, 219), // clInactiveCaption
    RGBColor(240, 240, 240), // clMenu
    RGBColor(255, 255, 255), // clWindow
    RGBColor(100, 100, 100), // clWindowFrame
    RGBColor(0, 0, 0),       // clMenuText
    RGBColor(0, 0, 0),       // clWindowText
    RGBColor(0, 0, 0),       // clCaptionText
    RGBColor(180, 180, 180), // clActiveBorder
    RGBColor(244, 247, 252), // clInactiveBorder
    RGBColor(171, 171, 171), // clAppWorkSpace
    RGBColor(0, 120, 215),   // clHighlight
    RGBColor(255, 255, 255), // clHighlightText
    RGBColor(240, 240, 240), // clBtnFace
    RGBColor(160, 160, 160), // clBtnShadow
    RGBColor(109, 109, 109), // clGrayText
    RGBColor(0, 0, 0),       // clBtnText
    RGBColor(0, 0, 0),       // clInactiveCaptionText
    RGBColor(255, 255, 255), // clBtnHighlight
    RGBColor(105, 105, 105), // cl3DDkShadow
    RGBColor(227, 227, 227), // cl3DLight
    RGBColor(0, 0, 0),       // clInfoText
    RGBColor(255, 255, 225), // clInfoBk
    0,                       // no system colour
    RGBColor(0, 102, 204),   // clHotLight
    RGBColor(185, 209, 234), // clGradientActiveCaption
    RGBColor(215, 228, 242), // clGradientInactiveCaption
    RGBColor(51, 153, 255),  // clMenuHighlight
    RGBColor(240, 240, 240), // clMenuBar
};

constexpr TColor BasicColors[] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF,
                                  0x00FFFF, 0xFFFFFF, 0x800000, 0x808000, 0x008000, 0x800080,
                                  0x000080, 0x008080, 0xC0C0C0, 0x7F7F7F};
constexpr TColor BasicColorsSwapped[] = {0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000,
                                         0xFFFF00, 0xFFFFFF, 0x000080, 0x008080, 0x008000, 0x800080,
                                         0x800000, 0x808000, 0xC0C0C0, 0x7F7F7F};
constexpr TColor DistinctColors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFF00FF, 0xFFFF00, 0x800000,
                                     0x000080, 0x008000, 0x800080, 0x808000, 0x008080};

// The source is created with the fixed table on first use and SetSystemColors never stores null,
// so GetSystemColors can always dereference it.
std::shared_ptr<const ISystemColors>& InstalledSystemColors()
{
    static std::shared_ptr<const ISystemColors> source = std::make_shared<VFixedSystemColors>();
    return source;
}

} // namespace

bool IdentToColor(std::wstring_view ident, TColor& color)
{
    // The names in the table are distinct, so the first match is the only one.
    for (const VColorIdent& entry : ColorIdents)
    {
        if (EqualsIgnoreCase(ident, entry.Name))
        {
            color = entry.Value;
            return true;
        }
    }
    return false;
}

TColor VFixedSystemColors::GetSysColor(int index) const
{
    return TableColor(FixedSystemColors, index);
}

void SetSystemColors(std::shared_ptr<const ISystemColors> source)
{
    // Null is replaced here to keep the pointer non-null.
    InstalledSystemColors() = source ? std::move(source) : std::make_shared<VFixedSystemColors>();
}

const ISystemColors& GetSystemColors()
{
    return *InstalledSystemColors();
}

TColor ColorToRGB(TColor color)
{
    // Only the top bit is tested, so clNone (0x1FFFFFFF) and clDefault (0x20000000) come back
    // unchanged. clWindow (0xFF000005) reads index 5, which the fixed table maps to white,
    // 0xFFFFFF.
    if ((color & 0x80000000) == 0)
        return color;
    return GetSystemColors().GetSysColor(static_cast<int>(color & 0xFF));
}

TColor GetBasicColor(int index)
{
    return TableColor(BasicColors, index);
}

TColor GetBasicColorSwapped(int index)
{
    return TableColor(BasicColorsSwapped, index);
}

TColor GetDistinctColor(int index)
{
    return TableColor(DistinctColors, index);
}

uint32_t ScaleColorChannel(uint32_t value, uint32_t mask, uint32_t numerator, uint32_t denominator)
{
    // Callers were asked for a non-zero low byte; a zero one gives 0 rather than a division by zero.
    if ((denominator & 0xFF) == 0)
        return 0;
    // The channel is scaled where it sits: green 100 (0x6400) times 3/4 gives 0x4B00, green 75.
    const uint32_t x = (value & mask) * (numerator & 0xFF) / (denominator & 0xFF);
    // With numerator and denominator limited to one byte, a channel's product is at most 255 ×
    // 255, which fits in the channel byte and the one above, so that byte shows any overflow.
    // Green 200 times 2 gives 0x19000, which touches 0xFF0000, so the result saturates to
    // 0x00FF00.
    return (x & (mask << 8)) != 0 ? mask : x & mask;
}

TColor ScaleColor(TColor color, uint32_t numerator, uint32_t denominator)
{
    if (numerator > 255 || denominator < 1 || denominator > 255)
        return 0;
    // The top byte is copied unchanged; only the three channels are scaled.
    TColor result = color & 0xFF000000;
    for (uint32_t mask : ChannelMasks)
        result |= ScaleColorChannel(color, mask, numerator, denominator);
    return result;
}

TColor AddColorsSaturated(TColor a, TColor b)
{
    TColor result = 0;
    for (int c = 0; c < 3; ++c)
        result = WithChannel(result, c, std::min<uint32_t>(255, Channel(a, c) + Channel(b, c)));
    return result;
}

TColor SubtractColorsSaturated(TColor a, TColor b)
{
    TColor result = 0;
    for (int c = 0; c < 3; ++c)
        result = WithChannel(result, c, Channel(a, c) > Channel(b, c) ? Channel(a, c) - Channel(b, c) : 0);
    return result;
}

uint32_t ToUInt32Clamped(double x)
{
    // Checked before the cast, as converting an out-of-range double to an unsigned integer is
    // undefined; NaN fails both tests.
    return x >= 0 && x <= 4294967295.0 ? static_cast<uint32_t>(x) : 0;
}

TColor MultiplyColor(const double& factor, TColor color)
{
    TColor result = 0;
    for (int c = 0; c < 3; ++c)
        result = WithChannel(result, c, ClampedChannel(Channel(color, c) * factor + 0.5));
    return result;
}

TColor ColorRamp(const double& value, const double& low, const double& high, TColor from, TColor to)
{
    TColor result = 0;
    // Avoids dividing by zero; halving each channel first keeps the sum within a byte (255 and 255
    // give 254).
    if (low == high)
    {
        for (int c = 0; c < 3; ++c)
            result = WithChannel(result, c, (Channel(from, c) >> 1) + (Channel(to, c) >> 1));
        return result;
    }
    // Value 5 on 0..10 gives t 0.5; red from 0 to 200 then gives 100.5, truncated to 100.
    const double t = (value - low) / (high - low);
    for (int c = 0; c < 3; ++c)
    {
        // The span is computed in double because it is negative when the channel falls.
        const double span = static_cast<double>(Channel(to, c)) - Channel(from, c);
        result = WithChannel(result, c, ClampedChannel(span * t + Channel(from, c) + 0.5));
    }
    return result;
}

TColor BlendColors(TColor first, TColor second, float fraction)
{
    // Written as a negated test so NaN also returns first, unresolved.
    if (!(fraction >= 0))
        return first;
    const TColor from = ColorToRGB(first);
    const TColor to = ColorToRGB(second);
    if (fraction > 1)
        return to;
    TColor result = 0;
    for (int c = 0; c < 3; ++c)
    {
        // The cast truncates with no rounding: fraction 0.5 between 0 and 255 gives 127.
        const float v = static_cast<float>(Channel(to, c)) * fraction +
                        static_cast<float>(Channel(from, c)) * (1.0f - fraction);
        result = WithChannel(result, c, static_cast<uint32_t>(v));
    }
    return result;
}

TColor BlendWithWindowColor(TColor color, float fraction)
{
    return BlendColors(color, clWindow, fraction);
}

float ColorBrightness(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    const float r = Channel(rgb, 0) / 255.0f;
    const float g = Channel(rgb, 1) / 255.0f;
    const float b = Channel(rgb, 2) / 255.0f;
    // The weights sum to 1, so equal channels of 1 give about 1 and black gives 0.
    return std::sqrt(0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

uint8_t BadgeAlphaForColor(TColor color)
{
    // The brightness times 80, truncated, plus 80 gives 80 for black and at most 160; the mask
    // keeps the low byte.
    return static_cast<uint8_t>((static_cast<int>(std::trunc(ColorBrightness(color) * 80.0)) + 80) & 0xFF);
}

} // namespace Ostrolux
