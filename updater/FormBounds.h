#pragma once

// Where a window reopens: its position, and for a resizable window its size, kept as registry
// values in a sub-key named after the window below the caller's key:
//
//     <key>\<window name>   "Left", "Top", "Right" (left + width), "Bottom" (top + height)
//
// each a decimal integer in text (VRegKey's integers). A save also removes the values of an older
// placement format ("Flags", "MaxPositionX", ...), which are never read. Registry failures are
// silent: a sub-key that cannot be opened reads as empty and takes no writes. A restore keeps at
// least 50 pixels of the window on the primary screen.
//
// The arithmetic is Qt-free (SaveBounds, RestoreBounds); SaveFormBounds and RestoreFormBounds apply
// it to a window, whose objectName names the sub-key.

#include "foundation/system/RegKey.h"

#include <string>

class QWidget;

// Modes: decided by the window (sized when it can be resized), position only, position and size.
inline constexpr int BoundsByBorder = 0;
inline constexpr int BoundsPositionOnly = 1;
inline constexpr int BoundsPositionAndSize = 2;

// The value that marks a missing one.
inline constexpr int MissingBound = -9999;

struct VFormBounds
{
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const VFormBounds&) const = default;
};

// Writes the bounds into the sub-key name of key (created when missing): "Left" and "Top"; "Right"
// and "Bottom" for a sized save, else removes them; then removes the old format's values.
void SaveBounds(const Ostrolux::VRegKey& key, const std::wstring& name, const VFormBounds& bounds,
                bool sized);

// The bounds that the stored values give a window now at bounds on a screen of that size: a missing
// left (top) centres it, a stored one moves it, and for a sized restore a stored right (bottom) beyond
// the left (top) sizes it; then it is kept reachable.
VFormBounds RestoreBounds(const Ostrolux::VRegKey& key, const std::wstring& name, VFormBounds bounds,
                          bool sized, int screenWidth, int screenHeight);

// The same for a window: its frame position and its size; the sub-key is its objectName.
void SaveFormBounds(QWidget* form, const Ostrolux::VRegKey& key, int mode);
void RestoreFormBounds(QWidget* form, const Ostrolux::VRegKey& key, int mode);
