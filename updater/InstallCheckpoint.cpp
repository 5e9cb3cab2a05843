/*
 * Keeps one process-wide checkpoint function. Setting swaps it and returns the old one, and calls
 * made with none set do nothing.
 */
#include "updater/InstallCheckpoint.h"

#include <utility>

namespace
{

VInstallCheckpoint& Checkpoint()
{
    static VInstallCheckpoint checkpoint;
    return checkpoint;
}

} // namespace

VInstallCheckpoint SetInstallCheckpoint(VInstallCheckpoint checkpoint)
{
    return std::exchange(Checkpoint(), std::move(checkpoint));
}

void InstallCheckpoint(std::string_view point)
{
    if (Checkpoint())
        Checkpoint()(point);
}
