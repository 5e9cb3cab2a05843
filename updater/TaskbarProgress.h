#pragma once

// Progress on the window's taskbar button. This platform has no such button: no taskbar list is ever
// created, so the windows keep a null one and skip every taskbar step, as they do where the shell
// never announces the button. The window message filter and the glass frame have no counterpart
// either.

#include <cstdint>
#include <memory>

enum VTaskbarProgressState : int
{
    TaskbarNoProgress = 0,
    TaskbarIndeterminate = 1,
    TaskbarNormal = 2,
    TaskbarError = 4,
};

class VTaskbarList
{
public:
    virtual ~VTaskbarList() = default;
    virtual void SetProgressState(VTaskbarProgressState state) = 0;
    virtual void SetProgressValue(int64_t completed, int64_t total) = 0;
};

// The taskbar list of a window whose button exists; null here.
inline std::unique_ptr<VTaskbarList> CreateTaskbarList()
{
    return nullptr;
}
