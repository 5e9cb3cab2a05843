#pragma once

// Helpers that the drawing code and the windows share: device figures and point-to-pixel font
// heights, fonts with an escapement, text measurement and shortening with an ellipsis, and the
// machine's memory figures. UI thread only; the memory figure's cache takes no lock.
//
// A font height here is the negative form of a character height in pixels (-12 is a font whose
// characters are 12 pixels high); a positive height is the height of the whole character cell.

#include "platform/MemoryStatus.h"
#include "toolkit/drawing/IntGeometry.h"

#include <QFont>
#include <cstdint>
#include <string>

class QPaintDevice;
class QPainter;

namespace Ostrolux
{

// ---- Device figures and font heights ---------------------------------------------------------------

// The device figures that the drawing code asks for, by their classic index numbers.
enum VDeviceCapability : int
{
    dcHorzRes = 8,    // width in pixels
    dcVertRes = 10,   // height in pixels
    dcBitsPixel = 12, // bits per pixel
    dcLogPixelsX = 88,
    dcLogPixelsY = 90,
};

// The figure of the device; 0 for an index not listed above.
int GetDeviceCapability(const QPaintDevice& device, int index);

// -RoundHalfAwayFromZero(dpi x points / 72).
int PointsToFontHeight(int dpi, double points);
// The same at the device's vertical resolution.
int PointsToFontHeight(const QPaintDevice& device, double points);
// PointsToFontHeight on the painter's device, divided (toward zero) by the larger of the painter's two
// whole scale factors, for painters that draw through a scaling transform (a factor below 1 counts as 1).
int PointsToFontHeightScaled(const QPainter& painter, double points);
// PointsToFontHeight(dpiY, points) divided (toward zero) by max(1, dpiX / 200) when dpiScale is set, so
// that a printer's resolution does not blow the text up; else not divided.
int FontHeightForPoints(int dpiX, int dpiY, int points, bool dpiScale);
int FontHeightForPoints(const QPaintDevice& device, int points, bool dpiScale);

// ---- Fonts -----------------------------------------------------------------------------------------

// A font and the angle of its text line (the escapement, in tenths of a degree counter-clockwise; 900
// runs the text upward).
struct VLogFont
{
    QFont Font;
    int Escapement = 0;
};

// A regular font of the face, falling back to the platform's sans font (DejaVu Sans) when the face is
// not installed (e.g. "Arial") or empty.
QFont FontForFace(const std::wstring& face);
// A font of the given height (see above; 0 keeps the face's default size) and face; antialiased unless
// defaultQuality asks for the font's default rendering.
QFont FontWithHeight(const std::wstring& face, int height, bool defaultQuality);

// The font of a face at a point size on a device (FontHeightForPoints), upright or turned upward
// (escapement 900), antialiased unless defaultQuality.
VLogFont CreateFontForPoints(const QPaintDevice& device, const std::wstring& face, int points,
                             bool defaultQuality, bool vertical, bool dpiScale);
// A font of the given height and face with the escapement; default rendering quality.
VLogFont CreateFontWithHeight(int height, const wchar_t* face, int escapement);

// Draws the text with (x, y) as the top-left corner of its cell, the line turned by the font's
// escapement around that corner (900: the text runs upward from (x, y), its tops facing left).
void TextOut(QPainter& painter, int x, int y, const std::wstring& text, const VLogFont& font);

// ---- Text ------------------------------------------------------------------------------------------

// (advance width, line height) of the first count characters of the text in the font (all of them
// when count is negative or too large).
VIntPoint GetTextExtent(const QFont& font, const wchar_t* text, int count = -1);
VIntPoint GetTextExtent(const QFont& font, const std::wstring& text);
// The size of the text after the call: a text no wider than maxWidth stays as it is; a wider one is
// shortened at its end, ending in an ellipsis, to fit maxWidth, and the shortened text's size returned.
VIntPoint FitTextWithEllipsis(const QFont& font, std::wstring& text, int maxWidth);

// Glowing text (a blurred halo behind the text) is drawn by the toolkit itself on every system.
bool IsGlowTextAvailable();

// ---- Memory ----------------------------------------------------------------------------------------

// Physical memory installed, in bytes.
uint64_t GetTotalPhysicalMemory();
// Memory that new work can have: available physical memory plus free swap, in bytes.
uint64_t GetAvailableMemory();
// Physical memory in MiB, read from the system on the first call only (0 when it cannot be read) and
// kept for the life of the process.
uint32_t GetPhysicalMemoryMB();

namespace Detail
{

// Where the memory figures come from: Platform::ReadMemoryStatus unless a test installs another
// source. Installing one (or null for the system's) also forgets the cached MiB figure.
using MemoryStatusSource = bool (*)(Platform::VMemoryStatus& status);
void SetMemoryStatusSource(MemoryStatusSource source);

} // namespace Detail

} // namespace Ostrolux
