#pragma once

// What the fuzz targets of the Qt modules share: the application object that fonts, images and the
// updater's engine need, on the offscreen platform, with message boxes answered
// at once.

namespace Ostrolux::Fuzz
{

// Starts the application on first use (QT_QPA_PLATFORM=offscreen unless the environment names
// another platform); every message box is answered with Cancel without showing.
void StartQt();

} // namespace Ostrolux::Fuzz
