/*
 * Saves and restores window placement as integer registry values, in one sub-key per window.
 * SaveFormBounds and RestoreFormBounds read the window's position, size and sizing rule, then pass
 * plain numbers to SaveBounds and RestoreBounds, which do the registry work and the arithmetic.
 * RestoreAxis handles one axis at a time, and the restore then pulls the window back onto the
 * screen.
 */
#include "updater/FormBounds.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace
{

// These are the values of the older placement format; each save deletes those present, and nothing
// reads them.
const wchar_t* const OldValueNames[] = {L"Flags",        L"MaxPositionX", L"MaxPositionY", L"MinPositionX",
                                        L"MinPositionY", L"NormalBottom", L"NormalLeft",   L"NormalRight",
                                        L"NormalTop",    L"ShowCmd"};

void DeleteWhenPresent(Ostrolux::VRegKey& key, const std::wstring& name)
{
    if (key.ValueHasData(name))
        key.DeleteValue(name);
}

// One axis of a restore: the stored start (and end, for a sized restore) or the centre of the screen.
void RestoreAxis(const Ostrolux::VRegKey& key, const wchar_t* startName, const wchar_t* endName, bool sized,
                 int screenSize, int& start, int& size)
{
    // A stored value equal to MissingBound reads the same as no value at all.
    int stored = MissingBound;
    key.Read(startName, stored, MissingBound);
    if (stored == MissingBound)
    {
        // Centred: on a 1024-wide screen, a 400-wide window starts at 512 - 200 = 312.
        start = screenSize / 2 - size / 2;
        return;
    }
    start = stored;
    if (!sized)
        return;
    int end = MissingBound;
    key.Read(endName, end, MissingBound);
    // A right edge at or left of the start is ignored and the current size kept: Left 100 with
    // Right 80 leaves the width as it was.
    if (end != MissingBound && end - start > 0)
        size = end - start;
}

bool IsSized(const QWidget* form, int mode)
{
    if (mode == BoundsPositionAndSize)
        return true;
    if (mode != BoundsByBorder)
        return false;
    // A window whose minimum and maximum sizes are equal cannot be resized, so only its position
    // is kept.
    return form->minimumSize() != form->maximumSize();
}

QSize PrimaryScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, 1024 by 768 is assumed.
    return screen != nullptr ? screen->geometry().size() : QSize(1024, 768);
}

} // namespace

void SaveBounds(const Ostrolux::VRegKey& key, const std::wstring& name, const VFormBounds& bounds, bool sized)
{
    Ostrolux::VRegKey sub(key.Key, name, Ostrolux::VRegKey::ModeCreate);
    sub.Write(L"Left", bounds.Left);
    sub.Write(L"Top", bounds.Top);
    if (sized)
    {
        // Stored as edges, not sizes: Left 100 with Width 400 writes Right 500.
        sub.Write(L"Right", bounds.Left + bounds.Width);
        sub.Write(L"Bottom", bounds.Top + bounds.Height);
    }
    else
    {
        // Removed for a position-only save, so a later sized restore finds no right edge and keeps
        // the window's current size.
        DeleteWhenPresent(sub, L"Right");
        DeleteWhenPresent(sub, L"Bottom");
    }
    for (const wchar_t* old : OldValueNames)
        DeleteWhenPresent(sub, old);
}

VFormBounds RestoreBounds(const Ostrolux::VRegKey& key, const std::wstring& name, VFormBounds bounds,
                          bool sized, int screenWidth, int screenHeight)
{
    const Ostrolux::VRegKey sub(key.Key, name, Ostrolux::VRegKey::ModeOpen);
    RestoreAxis(sub, L"Left", L"Right", sized, screenWidth, bounds.Left, bounds.Width);
    RestoreAxis(sub, L"Top", L"Bottom", sized, screenHeight, bounds.Top, bounds.Height);

    // Keeps 50 pixels visible. On a 1024-wide screen, Left 1000 with Width 300 moves to 974, and
    // Left -280 with Width 300 (right edge 20) moves to -250.
    if (bounds.Left + bounds.Width > screenWidth && bounds.Left > screenWidth - 50)
        bounds.Left = screenWidth - 50;
    else if (bounds.Left < 0 && bounds.Left + bounds.Width <= 49)
        bounds.Left = 50 - bounds.Width;
    if (bounds.Top + bounds.Height > screenHeight && bounds.Top > screenHeight - 50)
        bounds.Top = screenHeight - 50;
    else if (bounds.Top < 0)
        bounds.Top = 0;
    return bounds;
}

void SaveFormBounds(QWidget* form, const Ostrolux::VRegKey& key, int mode)
{
    const VFormBounds bounds{form->x(), form->y(), form->width(), form->height()};
    SaveBounds(key, form->objectName().toStdWString(), bounds, IsSized(form, mode));
}

void RestoreFormBounds(QWidget* form, const Ostrolux::VRegKey& key, int mode)
{
    const bool sized = IsSized(form, mode);
    const QSize screen = PrimaryScreenSize();
    const VFormBounds bounds = RestoreBounds(key, form->objectName().toStdWString(),
                                             {form->x(), form->y(), form->width(), form->height()}, sized,
                                             screen.width(), screen.height());
    form->move(bounds.Left, bounds.Top);
    // Only a sized restore changes the size; a position-only restore keeps the window's current
    // size.
    if (sized)
        form->resize(bounds.Width, bounds.Height);
}
