/*
 * Implements the shared drawing helpers: device figures read from a QPaintDevice, point-to-pixel
 * font heights, Qt fonts built from a face name with a sans fallback, text drawn and measured with
 * QFontMetrics, and memory figures. Font creation runs FontForFace, then FontWithHeight, then
 * wraps the result with an escapement in a VLogFont that TextOut applies. All three memory readers
 * go through ReadMemory, which uses the installed test source or the platform. The MiB figure is
 * cached in file-scope state that SetMemoryStatusSource clears, so a newly installed source is
 * read on the next call.
 */
#include "toolkit/drawing/GdiUtilities.h"

#include "foundation/math/Numeric.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <limits>

namespace Ostrolux
{

namespace
{

const QString PlatformSansFamily = QStringLiteral("DejaVu Sans");

QString ToQString(const wchar_t* text, int count)
{
    // wcslen needs a null-terminated text even when count is smaller. A negative count takes the
    // whole text and a larger one is clamped, so "abc" with count 5 takes 3 characters.
    if (text == nullptr)
        return QString();
    const size_t length = std::wcslen(text);
    const size_t taken = count < 0 ? length : std::min(length, static_cast<size_t>(count));
    return QString::fromWCharArray(text, static_cast<qsizetype>(taken));
}

Detail::MemoryStatusSource MemorySource = nullptr;
bool PhysicalMemoryCached = false;
uint32_t PhysicalMemoryMB = 0;

bool ReadMemory(Platform::VMemoryStatus& status)
{
    return MemorySource != nullptr ? MemorySource(status) : Platform::ReadMemoryStatus(status);
}

} // namespace

int GetDeviceCapability(const QPaintDevice& device, int index)
{
    switch (index)
    {
    case dcHorzRes:
        return device.width();
    case dcVertRes:
        return device.height();
    case dcBitsPixel:
        return device.depth();
    case dcLogPixelsX:
        return device.logicalDpiX();
    case dcLogPixelsY:
        return device.logicalDpiY();
    default:
        return 0;
    }
}

int PointsToFontHeight(int dpi, double points)
{
    // For example, 10 points at 96 dpi is 13.33 pixels, giving -13, and 9 points gives exactly
    // -12.
    return -RoundToIntHalfAwayFromZero(static_cast<double>(dpi) * points / 72.0);
}

int PointsToFontHeight(const QPaintDevice& device, double points)
{
    return PointsToFontHeight(device.logicalDpiY(), points);
}

int PointsToFontHeightScaled(const QPainter& painter, double points)
{
    const int height = painter.device() != nullptr ? PointsToFontHeight(*painter.device(), points)
                                                   : PointsToFontHeight(96, points);
    const QTransform& transform = painter.worldTransform();
    // Each factor is clamped to 1e6 before the cast so that a huge scale still fits an int. With
    // m11 2.5 and m22 0.5 the factors are 2 and 0, the divisor is 2, and -13 becomes -6.
    const int scale = std::max({1, static_cast<int>(std::min(std::abs(transform.m11()), 1e6)),
                                static_cast<int>(std::min(std::abs(transform.m22()), 1e6))});
    return height / scale;
}

int FontHeightForPoints(int dpiX, int dpiY, int points, bool dpiScale)
{
    // At 600 dpi, 10 points is -83 and the divisor is 3, giving -27. At 96 dpi, 96 / 200 is 0, so
    // the max keeps the divisor at 1.
    const int divisor = dpiScale ? std::max(1, dpiX / 200) : 1;
    return PointsToFontHeight(dpiY, points) / divisor;
}

int FontHeightForPoints(const QPaintDevice& device, int points, bool dpiScale)
{
    return FontHeightForPoints(device.logicalDpiX(), device.logicalDpiY(), points, dpiScale);
}

QFont FontForFace(const std::wstring& face)
{
    QStringList families;
    if (!face.empty())
        families.append(QString::fromStdWString(face));
    families.append(PlatformSansFamily);
    QFont font(families);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    return font;
}

QFont FontWithHeight(const std::wstring& face, int height, bool defaultQuality)
{
    QFont font = FontForFace(face);
    font.setStyleStrategy(defaultQuality ? QFont::PreferDefault : QFont::PreferAntialias);
    if (height < 0)
    {
        // Negating INT_MIN would overflow, so it maps to INT_MAX instead.
        font.setPixelSize(height == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max()
                                                                    : -height);
    }
    else if (height > 0)
    {
        // A cell height: the character height that gives a cell (ascent + descent) of that many pixels.
        font.setPixelSize(height);
        // The first setPixelSize only measures the face's cell. The height is then scaled by
        // height / cell, multiplied in double. For height 20 and a cell of 23, that is 17.39, so
        // the size becomes 17. A zero cell keeps the first size.
        const QFontMetricsF metrics(font);
        const double cell = metrics.ascent() + metrics.descent();
        if (cell > 0)
            font.setPixelSize(
                std::max(1, RoundToIntHalfAwayFromZero(height * static_cast<double>(height) / cell)));
    }
    return font;
}

VLogFont CreateFontForPoints(const QPaintDevice& device, const std::wstring& face, int points,
                             bool defaultQuality, bool vertical, bool dpiScale)
{
    // A vertical font gets escapement 900 and an upright one gets 0.
    return {FontWithHeight(face, FontHeightForPoints(device, points, dpiScale), defaultQuality),
            vertical ? 900 : 0};
}

VLogFont CreateFontWithHeight(int height, const wchar_t* face, int escapement)
{
    // A null face gives an empty name, so FontForFace falls back to the platform sans family
    // alone.
    return {FontWithHeight(face != nullptr ? std::wstring(face) : std::wstring(), height, true), escapement};
}

void TextOut(QPainter& painter, int x, int y, const std::wstring& text, const VLogFont& font)
{
    if (text.empty() || !painter.isActive())
        return;
    // save and restore keep the caller's font and transform as they were.
    painter.save();
    painter.setFont(font.Font);
    painter.translate(x, y);
    if (font.Escapement != 0)
        painter.rotate(-font.Escapement / 10.0);
    const QFontMetricsF metrics(font.Font, painter.device());
    // The baseline is placed at the ascent so that (x, y) is the top of the cell, not the
    // baseline.
    painter.drawText(QPointF(0, metrics.ascent()), QString::fromStdWString(text));
    painter.restore();
}

VIntPoint GetTextExtent(const QFont& font, const wchar_t* text, int count)
{
    const QFontMetrics metrics(font);
    return VIntPoint(metrics.horizontalAdvance(ToQString(text, count)), metrics.height());
}

VIntPoint GetTextExtent(const QFont& font, const std::wstring& text)
{
    // The length is clamped so the cast cannot turn negative. Characters after an embedded null
    // are not measured, because ToQString stops at wcslen.
    return GetTextExtent(font, text.c_str(), static_cast<int>(std::min<size_t>(text.size(), INT32_MAX)));
}

VIntPoint FitTextWithEllipsis(const QFont& font, std::wstring& text, int maxWidth)
{
    const VIntPoint size = GetTextExtent(font, text);
    if (size.x <= maxWidth)
        return size;
    const QFontMetrics metrics(font);
    // A negative maxWidth is passed as 0.
    text = metrics.elidedText(QString::fromStdWString(text), Qt::ElideRight, std::max(0, maxWidth))
               .toStdWString();
    return GetTextExtent(font, text);
}

bool IsGlowTextAvailable()
{
    return true;
}

uint64_t GetTotalPhysicalMemory()
{
    Platform::VMemoryStatus status;
    return ReadMemory(status) ? status.TotalPhys : 0;
}

uint64_t GetAvailableMemory()
{
    Platform::VMemoryStatus status;
    if (!ReadMemory(status))
        return 0;
    // Saturated rather than wrapped; figures read from the system are far below the limit.
    return status.AvailPhys > UINT64_MAX - status.AvailPageFile ? UINT64_MAX
                                                                : status.AvailPhys + status.AvailPageFile;
}

uint32_t GetPhysicalMemoryMB()
{
    if (!PhysicalMemoryCached)
    {
        Platform::VMemoryStatus status;
        // Shifting by 20 converts bytes to MiB: 16 GiB gives 16384. The result is clamped to 32
        // bits. A failed read also caches 0, which stays until SetMemoryStatusSource clears it.
        const uint64_t mib = ReadMemory(status) ? status.TotalPhys >> 20 : 0;
        PhysicalMemoryMB = static_cast<uint32_t>(std::min<uint64_t>(mib, UINT32_MAX));
        PhysicalMemoryCached = true;
    }
    return PhysicalMemoryMB;
}

namespace Detail
{

void SetMemoryStatusSource(MemoryStatusSource source)
{
    MemorySource = source;
    // Clearing the flag makes the next GetPhysicalMemoryMB read from the new source.
    PhysicalMemoryCached = false;
    PhysicalMemoryMB = 0;
}

} // namespace Detail

} // namespace Ostrolux
