#pragma once

#include <string>
#include <string_view>

namespace Ostrolux::Test
{

// A fresh folder under ${TMPDIR:-/tmp}, removed with everything in it when the object goes.
class VTempFolder
{
public:
    VTempFolder();
    ~VTempFolder();
    VTempFolder(const VTempFolder&) = delete;
    VTempFolder& operator=(const VTempFolder&) = delete;

    const std::string& Path() const { return Folder; }
    // The path of a name inside the folder, narrow and wide.
    std::string PathOf(std::string_view name) const;
    std::wstring WidePathOf(std::string_view name) const;
    // Creates (or replaces) the file with exactly these bytes; returns its wide path.
    std::wstring WriteFile(std::string_view name, std::string_view bytes) const;
    // The whole content of a file in the folder.
    std::string ReadFile(std::string_view name) const;

private:
    std::string Folder;
};

} // namespace Ostrolux::Test
