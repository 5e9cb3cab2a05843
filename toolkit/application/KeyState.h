#pragma once

// Whether a key is held down at this moment, asked by its Windows virtual-key code. Every query goes
// through one replaceable function, so tests hold keys down at will. The desktop's function asks the
// X server's key map when the program runs under xcb; elsewhere (offscreen, Wayland) no key counts as
// held. UI thread only.

#include <functional>

namespace Ostrolux
{

// The virtual-key codes that the programs ask about.
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F8 = 0x77;

using VKeyStateFunction = std::function<bool(int virtualKey)>;

// True when the key is down, through the installed function.
bool IsKeyDown(int virtualKey);
// Installs a function and returns the one it replaces; an empty function puts the desktop's back.
VKeyStateFunction SetKeyStateFunction(VKeyStateFunction function);
// The desktop's answer: the X server's key map under xcb, else false.
bool DesktopIsKeyDown(int virtualKey);

// Installs a function for the lifetime of the object, then puts the previous one back.
class VScopedKeyState
{
public:
    explicit VScopedKeyState(VKeyStateFunction function) : Previous(SetKeyStateFunction(std::move(function)))
    {
    }
    ~VScopedKeyState() { SetKeyStateFunction(std::move(Previous)); }
    VScopedKeyState(const VScopedKeyState&) = delete;
    VScopedKeyState& operator=(const VScopedKeyState&) = delete;

private:
    VKeyStateFunction Previous;
};

} // namespace Ostrolux
