#pragma once

// Read access to a compiled HTML help file (".chm"): the objects stored in it by their paths
// ("/Ostrolux_Window/Introduction.htm", "/#SYSTEM") and its default topic. libchm reads the file.
// The file is outside input: before libchm sees it, its headers and its whole directory index are
// checked (every page and entry inside its bounds, no index page reached twice on one path, sane
// page and compression parameters), and every object read is checked against the file's size. A
// file that fails the checks does not open.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct chmFile;

namespace Ostrolux
{

class VChmFile
{
public:
    // The largest object read, far above any page or image of a help file.
    static constexpr uint64_t MaxObjectSize = 64ull << 20;

    // The opened file; null when it is missing, no regular file, or no help file that passes the
    // checks.
    static std::unique_ptr<VChmFile> Open(const std::wstring& path);

    ~VChmFile();
    VChmFile(const VChmFile&) = delete;
    VChmFile& operator=(const VChmFile&) = delete;

    // The bytes of the object with this path (UTF-8, matched ignoring ASCII case, as stored: no "."
    // or ".." is resolved); nullopt when there is none, it is larger than MaxObjectSize or it cannot
    // be read whole.
    std::optional<std::string> ReadObject(const std::string& path) const;

    // The default topic that the file's "#SYSTEM" object names, as a path from the root beginning
    // with '/', "#anchor" included; empty when it names none.
    const std::string& GetDefaultTopic() const { return DefaultTopic; }

private:
    struct VLayout
    {
        uint64_t FileSize = 0;
        uint64_t DataOffset = 0;       // where section 0 (uncompressed) begins
        uint64_t CompressedLength = 0; // bytes of the compressed section once decompressed
    };

    VChmFile(::chmFile* handle, const VLayout& layout);

    ::chmFile* Handle = nullptr;
    VLayout Layout;
    std::string DefaultTopic;
};

} // namespace Ostrolux
