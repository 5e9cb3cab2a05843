#pragma once

// The hand-off of the update the user chose to the install process: the window process opens the
// server end of the channel (platform/NamedPipe.h), starts its own program again with "/install"
// and writes the update description, which VUpdater::ReadUpdateInfo reads on the other side:
//
//     text "HELLO"
//     bool  an installer update (Type 4 or 8)
//     bool  an update of the updater itself (Type 0)
//     text  DisplayName, text InstallFolder, text Name
//     int32 N, the number of files
//     N times: text Url, text FileName (relative to InstallFolder), int64 Size, text Sha256 (may be
//              empty)
//     text "GOODBYE"
//
// 8 + 4N frames. UI thread of the window process.

class VUpdateInfo;

// True when the install process was started and the whole description, "GOODBYE" included, was
// written. False when the channel cannot be opened (another hand-off holds it; nothing is started),
// the install process cannot be started (nothing is written), or a write fails: the install process
// then reports the description as unreadable. While a write waits for the install process to
// connect, the pending events of the application run. Logs nothing.
bool SendUpdateToInstaller(const VUpdateInfo& item);

// The argument that starts the install process.
inline constexpr wchar_t InstallArgument[] = L"/install";
