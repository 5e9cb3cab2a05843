/*
 * Maps system colour indices to roles of the application palette, and converts between TColor and
 * QColor. GetSysColor looks the index up in a fixed table of palette group and role, then reads
 * that colour from QGuiApplication::palette() at every call, so palette changes show at once with
 * no cached state; FromQColor turns the result into a TColor.
 */
#include "toolkit/drawing/PaletteSystemColors.h"

#include <QGuiApplication>
#include <QPalette>
#include <iterator>

namespace Ostrolux
{

namespace
{

// One system colour: the palette group (Active, Inactive or Disabled) and the role within that
// group to read.
struct VPaletteEntry
{
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// By system colour index; index 25 has no colour.
constexpr VPaletteEntry PaletteEntries[] = {
    {QPalette::Active, QPalette::Button},          // clScrollBar
    {QPalette::Active, QPalette::Dark},            // clBackground
    {QPalette::Active, QPalette::Highlight},       // clActiveCaption
    {QPalette::Inactive, QPalette::Highlight},     // clInactiveCaption
    {QPalette::Active, QPalette::Window},          // clMenu
    {QPalette::Active, QPalette::Base},            // clWindow
    {QPalette::Active, QPalette::Shadow},          // clWindowFrame
    {QPalette::Active, QPalette::WindowText},      // clMenuText
    {QPalette::Active, QPalette::Text},            // clWindowText
    {QPalette::Active, QPalette::HighlightedText}, // clCaptionText
    {QPalette::Active, QPalette::Mid},             // clActiveBorder
    {QPalette::Inactive, QPalette::Midlight},      // clInactiveBorder
    {QPalette::Active, QPalette::Dark},            // clAppWorkSpace
    {QPalette::Active, QPalette::Highlight},       // clHighlight
    {QPalette::Active, QPalette::HighlightedText}, // clHighlightText
    {QPalette::Active, QPalette::Button},          // clBtnFace
    {QPalette::Active, QPalette::Mid},             // clBtnShadow
    {QPalette::Disabled, QPalette::Text},          // clGrayText
    {QPalette::Active, QPalette::ButtonText},      // clBtnText
    {QPalette::Inactive, QPalette::Text},          // clInactiveCaptionText
    {QPalette::Active, QPalette::Light},           // clBtnHighlight
    {QPalette::Active, QPalette::Shadow},          // cl3DDkShadow
    {QPalette::Active, QPalette::Midlight},        // cl3DLight
    {QPalette::Active, QPalette::ToolTipText},     // clInfoText
    {QPalette::Active, QPalette::ToolTipBase},     // clInfoBk
    {QPalette::Active, QPalette::NoRole},          // none
    {QPalette::Active, QPalette::Link},            // clHotLight
    {QPalette::Active, QPalette::Highlight},       // clGradientActiveCaption
    {QPalette::Active, QPalette::AlternateBase},   // clGradientInactiveCaption
    {QPalette::Active, QPalette::Highlight},       // clMenuHighlight
    {QPalette::Active, QPalette::Window},          // clMenuBar
};

} // namespace

TColor VPaletteSystemColors::GetSysColor(int index) const
{
    // Negative indices and indices past the table's end give 0 instead of reading outside the
    // array.
    if (index < 0 || index >= static_cast<int>(std::size(PaletteEntries)))
        return 0;
    const VPaletteEntry& entry = PaletteEntries[index];
    // The entry with NoRole marks the index without a colour, which also gives 0.
    if (entry.Role == QPalette::NoRole)
        return 0;
    // The group matters: clInactiveCaption reads Highlight from the Inactive group, while
    // clHighlight reads it from the Active one.
    return FromQColor(QGuiApplication::palette().color(entry.Group, entry.Role));
}

QColor ToQColor(TColor color)
{
    // ColorToRGB resolves the colour first, so only its red, green and blue bytes reach QColor,
    // whose alpha stays at its opaque default.
    const TColor rgb = ColorToRGB(color);
    return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

TColor FromQColor(const QColor& color)
{
    // rgb() gives 0xAARRGGBB; the alpha byte is dropped and only the three channels are kept.
    const QRgb rgb = color.rgb();
    return RGBColor(static_cast<uint8_t>(qRed(rgb)), static_cast<uint8_t>(qGreen(rgb)),
                    static_cast<uint8_t>(qBlue(rgb)));
}

} // namespace Ostrolux
