#pragma once

// Colours of the drawing code and their arithmetic. A colour is a 32-bit value with red in the lowest
// byte, then green, then blue (the Windows COLORREF layout, which the class library's TColor shares);
// the top byte is 0 for a plain RGB value. The class library's system colours have the top byte 0xFF
// and the system colour's index in the lowest byte; ColorToRGB turns them into RGB through the
// installed ISystemColors, and only the operations that say so resolve them. Everything else takes
// its argument bit by bit.

#include <cstdint>
#include <memory>
#include <string_view>

namespace Ostrolux
{

using TColor = uint32_t;

constexpr TColor RGBColor(uint8_t red, uint8_t green, uint8_t blue)
{
    return TColor{red} | TColor{green} << 8 | TColor{blue} << 16;
}
constexpr uint8_t RedOf(TColor color)
{
    return static_cast<uint8_t>(color);
}
constexpr uint8_t GreenOf(TColor color)
{
    return static_cast<uint8_t>(color >> 8);
}
constexpr uint8_t BlueOf(TColor color)
{
    return static_cast<uint8_t>(color >> 16);
}

// The class library's colour identifiers.
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours: clSystemColor with the system colour's index (0 to 30) in the lowest byte.
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

struct VColorIdent
{
    const wchar_t* Name;
    TColor Value;
};

// The identifiers that colour texts may name, with their values.
inline constexpr VColorIdent ColorIdents[] = {
    {L"clBlack", clBlack},
    {L"clMaroon", clMaroon},
    {L"clGreen", clGreen},
    {L"clOlive", clOlive},
    {L"clNavy", clNavy},
    {L"clPurple", clPurple},
    {L"clTeal", clTeal},
    {L"clGray", clGray},
    {L"clSilver", clSilver},
    {L"clRed", clRed},
    {L"clLime", clLime},
    {L"clYellow", clYellow},
    {L"clBlue", clBlue},
    {L"clFuchsia", clFuchsia},
    {L"clAqua", clAqua},
    {L"clWhite", clWhite},
    {L"clMoneyGreen", clMoneyGreen},
    {L"clSkyBlue", clSkyBlue},
    {L"clCream", clCream},
    {L"clMedGray", clMedGray},
    {L"clActiveBorder", clActiveBorder},
    {L"clActiveCaption", clActiveCaption},
    {L"clAppWorkSpace", clAppWorkSpace},
    {L"clBackground", clBackground},
    {L"clBtnFace", clBtnFace},
    {L"clBtnHighlight", clBtnHighlight},
    {L"clBtnShadow", clBtnShadow},
    {L"clBtnText", clBtnText},
    {L"clCaptionText", clCaptionText},
    {L"clDefault", clDefault},
    {L"clGradientActiveCaption", clGradientActiveCaption},
    {L"clGradientInactiveCaption", clGradientInactiveCaption},
    {L"clGrayText", clGrayText},
    {L"clHighlight", clHighlight},
    {L"clHighlightText", clHighlightText},
    {L"clHotLight", clHotLight},
    {L"clInactiveBorder", clInactiveBorder},
    {L"clInactiveCaption", clInactiveCaption},
    {L"clInactiveCaptionText", clInactiveCaptionText},
    {L"clInfoBk", clInfoBk},
    {L"clInfoText", clInfoText},
    {L"clMenu", clMenu},
    {L"clMenuBar", clMenuBar},
    {L"clMenuHighlight", clMenuHighlight},
    {L"clMenuText", clMenuText},
    {L"clNone", clNone},
    {L"clScrollBar", clScrollBar},
    {L"cl3DDkShadow", cl3DDkShadow},
    {L"cl3DLight", cl3DLight},
    {L"clWindow", clWindow},
    {L"clWindowFrame", clWindowFrame},
    {L"clWindowText", clWindowText},
};

// The value of a colour identifier, compared ignoring case; false when the table has no such name.
bool IdentToColor(std::wstring_view ident, TColor& color);

// Where system colours get their RGB values: the application palette in the programs
// (VPaletteSystemColors), a fixed table otherwise.
class ISystemColors
{
public:
    virtual ~ISystemColors() = default;
    // The RGB value (top byte 0) of the system colour with this index; 0 for an index without one.
    virtual TColor GetSysColor(int index) const = 0;
};

// The usual colours of a Windows desktop; the source until a program installs another.
class VFixedSystemColors : public ISystemColors
{
public:
    TColor GetSysColor(int index) const override;
};

// Installs the source of system colours; null puts the fixed table back. Drawing code runs on the
// UI thread only, which also installs the source.
void SetSystemColors(std::shared_ptr<const ISystemColors> source);
const ISystemColors& GetSystemColors();

// A system colour (top bit set) becomes the installed source's colour for its lowest byte; any other
// value is returned unchanged.
TColor ColorToRGB(TColor color);

// Colour tables; an index outside a table gives 0. GetBasicColor holds the sixteen basic colours read
// with red in the third byte, GetBasicColorSwapped the same colours with red in the lowest byte, and
// GetDistinctColor eleven colours that are easy to tell apart (no black, white or grey).
TColor GetBasicColor(int index);
TColor GetBasicColorSwapped(int index);
TColor GetDistinctColor(int index);

// One channel scaled in place: (value & mask) * (numerator & 0xFF) / (denominator & 0xFF), saturated
// to mask when it overflows into the byte above. A denominator whose low byte is 0 gives 0.
uint32_t ScaleColorChannel(uint32_t value, uint32_t mask, uint32_t numerator, uint32_t denominator);
// Every channel times numerator / denominator, saturated at 255; the top byte is kept. 0 when
// numerator > 255 or denominator is outside 1..255.
TColor ScaleColor(TColor color, uint32_t numerator, uint32_t denominator);
// Per channel a + b, at most 255 / a - b, at least 0; the top byte is 0.
TColor AddColorsSaturated(TColor a, TColor b);
TColor SubtractColorsSaturated(TColor a, TColor b);
// x truncated when 0 <= x <= 4294967295, else 0 (NaN included).
uint32_t ToUInt32Clamped(double x);
// Every channel times factor, rounded half up and limited to 0..255; the top byte is 0.
TColor MultiplyColor(const double& factor, TColor color);
// The colour at value on a ramp that runs from `from` at low to `to` at high, extrapolated outside
// low..high; low == high gives the two colours averaged (each channel halved first).
TColor ColorRamp(const double& value, const double& low, const double& high, TColor from, TColor to);
// Both colours resolved (ColorToRGB) and mixed in single precision: fraction 0 gives first, 1 second.
// Above 1: the resolved second colour; below 0 (or NaN): first exactly as passed.
TColor BlendColors(TColor first, TColor second, float fraction);
// BlendColors(color, clWindow, fraction).
TColor BlendWithWindowColor(TColor color, float fraction);
// Perceived brightness of the resolved colour: 0 for black, 1 for white.
float ColorBrightness(TColor color);
// The opacity of a badge's box over this colour: 80 for black up to 160 for white.
uint8_t BadgeAlphaForColor(TColor color);

} // namespace Ostrolux
