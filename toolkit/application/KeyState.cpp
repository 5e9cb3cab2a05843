/*
 * Answers key-down queries through a replaceable function kept in a function-local static. When
 * none is installed, it reads the X server's key map through Qt's xcb native interface.
 */
#include "toolkit/application/KeyState.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <utility>

namespace Ostrolux
{

namespace
{

VKeyStateFunction& InstalledFunction()
{
    static VKeyStateFunction function;
    return function;
}

// The X key symbol of a virtual-key code; 0 for a key the programs never ask about.
KeySym KeySymOf(int virtualKey)
{
    // Only Ctrl, F1 and F8 map to a symbol. For Ctrl the left key is tried here and the right one
    // in DesktopIsKeyDown.
    switch (virtualKey)
    {
    case VK_CONTROL:
        return XK_Control_L;
    case VK_F1:
        return XK_F1;
    case VK_F8:
        return XK_F8;
    default:
        return 0;
    }
}

bool IsKeyCodeDown(Display* display, KeySym symbol)
{
    if (symbol == 0)
        return false;
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0)
        return false;
    // XQueryKeymap fills 32 bytes, one bit per key code from 0 to 255; for example, code 37 is bit
    // 5 of byte 4.
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return (keys[code / 8] & (1 << (code % 8))) != 0;
}

} // namespace

bool IsKeyDown(int virtualKey)
{
    const VKeyStateFunction& function = InstalledFunction();
    return function ? function(virtualKey) : DesktopIsKeyDown(virtualKey);
}

VKeyStateFunction SetKeyStateFunction(VKeyStateFunction function)
{
    return std::exchange(InstalledFunction(), std::move(function));
}

bool DesktopIsKeyDown(int virtualKey)
{
    // Without a QGuiApplication, or outside xcb, there is no X display and the key counts as up.
    auto* application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = application ? application->display() : nullptr;
    if (display == nullptr)
        return false;
    if (IsKeyCodeDown(display, KeySymOf(virtualKey)))
        return true;
    // Either Ctrl key counts as Ctrl.
    return virtualKey == VK_CONTROL && IsKeyCodeDown(display, XK_Control_R);
}

} // namespace Ostrolux
