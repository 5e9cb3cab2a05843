#pragma once

// A seam for tests: a function called at every point where an install or the recovery of one may be
// killed, named after the step just done: "folder" (a folder of the updater's own made, and on the
// disk), "journal-temp" (a journal version written, not yet in place), "journal" (in place), "copied"
// (a piece of a backup copy written under its temporary name), "backed-up" (a backup copy in place),
// "staged" (a new file written), "aside" (an old file kept aside), "renamed" (a change in place),
// "undone" (a change or a made folder undone), "finished" (a kept-aside copy removed).

#include <functional>
#include <string_view>

using VInstallCheckpoint = std::function<void(std::string_view point)>;
// Installs the function and returns the one before; null for none.
VInstallCheckpoint SetInstallCheckpoint(VInstallCheckpoint checkpoint);
void InstallCheckpoint(std::string_view point);
