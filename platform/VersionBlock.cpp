/*
 * Writes, reads and locates Windows-style version blocks. VBlockWriter appends little-endian
 * nodes: Begin reserves a zero wLength and returns the node's start, and End later patches in the
 * real length, so nodes nest by the order of Begin/End calls. ReadNode parses one node with bounds
 * checks, and QueryVersionValue walks a backslash path down from the VS_VERSION_INFO root through
 * FindChild. VElfFile reads ELF headers and section entries with pread, and ReadVersionBlock uses
 * it to load the section named VersionBlockSectionName.
 */
#include "platform/VersionBlock.h"

#include "platform/FileWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{

// ---------------------------------------------------------------------------------------------
// Writing a block. Every node is: wLength (the node with its children), wValueLength (in UTF-16
// units for a text value, in bytes otherwise), wType (1 text, 0 binary), the key in UTF-16 with its
// terminator, padding to 4 bytes, the value, padding to 4 bytes, the children.

class VBlockWriter
{
public:
    // Aligns before the header so every node starts on a 4-byte boundary. The caller must later
    // pass the returned start to End, after the node's value and children are written, closing
    // inner nodes first.
    size_t Begin(std::u16string_view key, size_t valueLength, uint16_t type)
    {
        Align();
        const size_t start = Out.size();
        Put16(0);
        Put16(Checked(valueLength));
        Put16(type);
        PutText(key);
        Align();
        return start;
    }

    void End(size_t start)
    {
        // The length covers everything written since Begin, including all children, but no
        // trailing padding. Example: key "A" with value "B" gives a 6-byte header, then "A\0"
        // (10), padding to 12, then "B\0", so wLength is 16.
        const uint16_t length = Checked(Out.size() - start);
        Out[start] = static_cast<char>(length & 0xFF);
        Out[start + 1] = static_cast<char>(length >> 8);
    }

    // Low byte first (little-endian).
    void Put16(uint16_t v)
    {
        Out += static_cast<char>(v & 0xFF);
        Out += static_cast<char>(v >> 8);
    }

    void Put32(uint32_t v)
    {
        Put16(static_cast<uint16_t>(v & 0xFFFF));
        Put16(static_cast<uint16_t>(v >> 16));
    }

    // Writes a UTF-16 terminator after the text.
    void PutText(std::u16string_view text)
    {
        for (char16_t c : text)
            Put16(c);
        Put16(0);
    }

    void Align()
    {
        while (Out.size() % 4 != 0)
            Out += '\0';
    }

    // Throws std::length_error when a length does not fit in 16 bits, so BuildVersionBlock can
    // throw.
    static uint16_t Checked(size_t length)
    {
        if (length > 0xFFFF)
            throw std::length_error("version block too large");
        return static_cast<uint16_t>(length);
    }

    std::string Out;
};

// Puts the language in the high 16 bits and writes eight lower-case hex digits. For example,
// language 0x0409 with code page 0x04B0 gives "040904b0".
std::u16string HexKey(uint16_t language, uint16_t codePage)
{
    static const char16_t hex[] = u"0123456789abcdef";
    const uint32_t value = (static_cast<uint32_t>(language) << 16) | codePage;
    std::u16string key;
    for (int shift = 28; shift >= 0; shift -= 4)
        key += hex[(value >> shift) & 0xF];
    return key;
}

// ---------------------------------------------------------------------------------------------
// Reading a block: every node is checked to lie inside its parent.

struct VNode
{
    // Start and End are absolute offsets into the block, and End is Start plus wLength.
    size_t Start = 0;
    size_t End = 0;
    size_t ValueOffset = 0;
    size_t ValueSize = 0; // bytes, cut to the node
    uint16_t Type = 0;
    size_t ChildrenOffset = 0;
};

// Rounds up to a multiple of 4: 10 becomes 12, and 12 stays 12.
size_t Align4(size_t offset)
{
    return (offset + 3) & ~static_cast<size_t>(3);
}

// The caller must ensure that offset + 1 lies inside the block.
uint16_t Get16(std::string_view block, size_t offset)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(block[offset]) |
                                 (static_cast<uint8_t>(block[offset + 1]) << 8));
}

// The node at start, which must end by limit.
bool ReadNode(std::string_view block, size_t start, size_t limit, VNode& node, std::u16string& key)
{
    // There must be room for the 6-byte header, and wLength must be at least 6 and end by limit.
    if (start > limit || limit - start < 6)
        return false;
    const size_t length = Get16(block, start);
    if (length < 6 || length > limit - start)
        return false;
    node.Start = start;
    node.End = start + length;
    const size_t valueLength = Get16(block, start + 2);
    node.Type = Get16(block, start + 4);
    key.clear();
    size_t offset = start + 6;
    while (true)
    {
        if (node.End - offset < 2)
            return false; // the key has no terminator inside the node
        const char16_t c = static_cast<char16_t>(Get16(block, offset));
        offset += 2;
        if (c == 0)
            break;
        key += c;
    }
    // The value and children offsets are clamped to the node's end. The size of a text value is
    // counted in UTF-16 units, so it is doubled into bytes. A value that claims more bytes than
    // the node holds is cut, not rejected.
    node.ValueOffset = std::min(Align4(offset), node.End);
    const size_t valueBytes = node.Type == 1 ? valueLength * 2 : valueLength;
    node.ValueSize = std::min(valueBytes, node.End - node.ValueOffset);
    node.ChildrenOffset = std::min(Align4(node.ValueOffset + node.ValueSize), node.End);
    return true;
}

char16_t FoldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

// Keys compare with ASCII-only case folding and must have equal length.
bool SameKey(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

// The child of parent whose key is name.
bool FindChild(std::string_view block, const VNode& parent, std::u16string_view name, VNode& child)
{
    std::u16string key;
    size_t offset = parent.ChildrenOffset;
    // Fewer than 6 remaining bytes are treated as padding. A child that fails to parse ends the
    // search with false.
    while (offset < parent.End && parent.End - offset >= 6)
    {
        if (!ReadNode(block, offset, parent.End, child, key))
            return false;
        if (SameKey(key, name))
            return true;
        offset = Align4(child.End); // a node is at least 6 bytes long, so this advances
    }
    return false;
}

bool ReadRoot(std::string_view block, VNode& root)
{
    std::u16string key;
    // Unlike child keys, the root's key must match exactly, case included, and the root must start
    // at offset 0.
    return ReadNode(block, 0, block.size(), root, key) && key == u"VS_VERSION_INFO";
}

// ---------------------------------------------------------------------------------------------
// ELF files (32 or 64 bits, little-endian).

class VElfFile
{
public:
    // When the open or the fstat fails, Size stays 0, so every later Read fails.
    explicit VElfFile(const std::string& path) : Fd(OpenRegularFile(path, O_RDONLY))
    {
        struct stat st;
        if (Fd >= 0 && fstat(Fd, &st) == 0)
            Size = static_cast<uint64_t>(st.st_size);
    }
    ~VElfFile()
    {
        if (Fd >= 0)
            close(Fd);
    }
    VElfFile(const VElfFile&) = delete;
    VElfFile& operator=(const VElfFile&) = delete;

    bool Read(uint64_t offset, size_t length, void* out) const
    {
        // Reads are bounded by the size taken at construction. The loop retries on EINTR, and an
        // early end of file makes the read fail.
        if (offset > Size || length > Size - offset)
            return false;
        char* p = static_cast<char*>(out);
        while (length > 0)
        {
            const ssize_t n = pread(Fd, p, length, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            offset += static_cast<uint64_t>(n);
            length -= static_cast<size_t>(n);
        }
        return true;
    }

    // Little-endian: bytes 0x34 0x12 with width 2 give 0x1234.
    uint64_t Number(const unsigned char* p, size_t width) const
    {
        uint64_t value = 0;
        for (size_t i = width; i-- > 0;)
            value = (value << 8) | p[i];
        return value;
    }

    struct VSection
    {
        uint32_t Name = 0;
        uint32_t Type = 0;
        uint64_t Offset = 0;
        uint64_t Size = 0;
        uint32_t Link = 0;
    };

    // The field offsets within the entry differ between 32- and 64-bit files. EntrySize is the
    // stride between entries, and only 40 or 64 bytes of each entry are read.
    bool ReadSection(uint64_t index, VSection& section) const
    {
        unsigned char entry[64];
        if (index >= SectionCount || !Read(SectionsOffset + index * EntrySize, Is64 ? 64 : 40, entry))
            return false;
        section.Name = static_cast<uint32_t>(Number(entry, 4));
        section.Type = static_cast<uint32_t>(Number(entry + 4, 4));
        section.Offset = Is64 ? Number(entry + 24, 8) : Number(entry + 16, 4);
        section.Size = Is64 ? Number(entry + 32, 8) : Number(entry + 20, 4);
        section.Link = static_cast<uint32_t>(Is64 ? Number(entry + 40, 4) : Number(entry + 24, 4));
        return true;
    }

    bool ReadHeader()
    {
        unsigned char header[64];
        // Byte 4 is the ELF class (1 for 32-bit, 2 for 64-bit), and byte 5 must be 1
        // (little-endian).
        if (Size < 52 || !Read(0, Size >= 64 ? 64 : 52, header))
            return false;
        if (std::memcmp(header,
                        "\x7F"
                        "ELF",
                        4) != 0 ||
            header[5] != 1 /* little-endian */)
            return false;
        if (header[4] == 2)
            Is64 = true;
        else if (header[4] != 1 || Size < 52)
            return false;
        if (Is64 && Size < 64)
            return false;
        // The section table offset, entry size, section count and index of the section-name table.
        SectionsOffset = Is64 ? Number(header + 0x28, 8) : Number(header + 0x20, 4);
        EntrySize = Number(header + (Is64 ? 0x3A : 0x2E), 2);
        SectionCount = Number(header + (Is64 ? 0x3C : 0x30), 2);
        uint64_t namesIndex = Number(header + (Is64 ? 0x3E : 0x32), 2);
        if (SectionsOffset == 0 || EntrySize < (Is64 ? 64u : 40u) || SectionsOffset > Size)
            return false;
        // The real counts of a file with very many sections are in section 0.
        const bool bigCount = SectionCount == 0;
        // A count of 0 means the real count is the size of section 0, and a name index of 0xFFFF
        // means the real index is its link. SectionCount is set to 1 first so that ReadSection(0)
        // passes its index check.
        if (bigCount || namesIndex == 0xFFFF)
        {
            VSection first;
            SectionCount = 1;
            if (!ReadSection(0, first))
                return false;
            SectionCount = bigCount ? first.Size : Number(header + (Is64 ? 0x3C : 0x30), 2);
            if (namesIndex == 0xFFFF)
                namesIndex = first.Link;
        }
        // The whole section table must fit between its offset and the end of the file.
        if (SectionCount == 0 || SectionCount > (Size - SectionsOffset) / EntrySize)
            return false;
        // The name table must be backed by file contents, not SHT_NOBITS.
        return ReadSection(namesIndex, Names) && Names.Type != 8 /* SHT_NOBITS */;
    }

    // Reads name.size() + 1 bytes of each section's name and requires an exact match followed by a
    // NUL. For example, ".foo" does not match ".foobar", because the fifth byte is 'b'. The first
    // match decides: a match that is SHT_NOBITS or larger than maxSize gives nullopt instead of
    // searching on.
    std::optional<std::string> FindSection(std::string_view name, size_t maxSize) const
    {
        std::string candidate(name.size() + 1, '\0');
        for (uint64_t i = 0; i < SectionCount; ++i)
        {
            VSection section;
            if (!ReadSection(i, section))
                return std::nullopt;
            if (section.Name >= Names.Size || Names.Size - section.Name < candidate.size())
                continue;
            if (!Read(Names.Offset + section.Name, candidate.size(), candidate.data()))
                continue;
            if (candidate.compare(0, name.size(), name) != 0 || candidate.back() != '\0')
                continue;
            if (section.Type == 8 || section.Size > maxSize)
                return std::nullopt;
            std::string data(static_cast<size_t>(section.Size), '\0');
            if (!Read(section.Offset, data.size(), data.data()))
                return std::nullopt;
            return data;
        }
        return std::nullopt;
    }

private:
    int Fd;
    uint64_t Size = 0;
    bool Is64 = false;
    uint64_t SectionsOffset = 0;
    uint64_t EntrySize = 0;
    uint64_t SectionCount = 0;
    VSection Names;
};

} // namespace

std::string BuildVersionBlock(const VVersionBlockContent& content)
{
    VBlockWriter w;
    // The root's value is the fixed info, written as its thirteen 32-bit fields in order.
    const size_t root = w.Begin(u"VS_VERSION_INFO", sizeof(VS_FIXEDFILEINFO), 0);
    const VS_FIXEDFILEINFO& f = content.FixedInfo;
    for (uint32_t v : {f.dwSignature, f.dwStrucVersion, f.dwFileVersionMS, f.dwFileVersionLS,
                       f.dwProductVersionMS, f.dwProductVersionLS, f.dwFileFlagsMask, f.dwFileFlags,
                       f.dwFileOS, f.dwFileType, f.dwFileSubtype, f.dwFileDateMS, f.dwFileDateLS})
        w.Put32(v);
    // StringFileInfo is only written when there are string tables, and VarFileInfo only when there
    // are translations.
    if (!content.StringTables.empty())
    {
        const size_t info = w.Begin(u"StringFileInfo", 0, 1);
        for (const auto& table : content.StringTables)
        {
            const size_t tableStart = w.Begin(HexKey(table.Language, table.CodePage), 0, 1);
            for (const auto& [key, value] : table.Strings)
            {
                // The value length counts UTF-16 units including the terminator that PutText adds.
                const size_t string = w.Begin(key, value.size() + 1, 1);
                w.PutText(value);
                w.End(string);
            }
            w.End(tableStart);
        }
        w.End(info);
    }
    if (!content.Translations.empty())
    {
        const size_t info = w.Begin(u"VarFileInfo", 0, 1);
        // A binary value of 4 bytes per language and code-page pair.
        const size_t var = w.Begin(u"Translation", content.Translations.size() * 4, 0);
        for (const auto& [language, codePage] : content.Translations)
        {
            w.Put16(language);
            w.Put16(codePage);
        }
        w.End(var);
        w.End(info);
    }
    w.End(root);
    return w.Out;
}

// The path is split on backslashes, and empty components are skipped, so "" or "\\" names the
// root. For example: "\\StringFileInfo\\040904b0\\ProductName". The offset and size returned point
// into block.
std::optional<VVersionValue> QueryVersionValue(std::string_view block, std::u16string_view subBlock)
{
    VNode node;
    if (!ReadRoot(block, node))
        return std::nullopt;
    size_t start = 0;
    while (start < subBlock.size())
    {
        const size_t end = std::min(subBlock.find(u'\\', start), subBlock.size());
        if (end > start)
        {
            VNode child;
            if (!FindChild(block, node, subBlock.substr(start, end - start), child))
                return std::nullopt;
            node = child;
        }
        start = end + 1;
    }
    if (node.ValueSize == 0 && node.ChildrenOffset < node.End)
        return std::nullopt; // a node that only holds others, such as "\\StringFileInfo"
    VVersionValue value{node.ValueOffset, node.ValueSize, node.Type == 1};
    if (value.IsText)
    {
        // Trims the text to the units before its first NUL. For example, 8 bytes holding "AB\0\0"
        // stop at units 2, giving Size 4.
        size_t units = 0;
        while (2 * units + 1 < value.Size && Get16(block, value.Offset + 2 * units) != 0)
            ++units;
        value.Size = 2 * units;
    }
    else if (value.Size == 0)
    {
        // A binary value with no bytes counts as absent, while an empty text value is returned
        // with Size 0.
        return std::nullopt;
    }
    return value;
}

// Any failure in opening the file, the header or the section lookup gives nullopt.
std::optional<std::string> ReadElfSection(const std::string& path, std::string_view sectionName,
                                          size_t maxSize)
{
    VElfFile file(path);
    if (!file.ReadHeader())
        return std::nullopt;
    return file.FindSection(sectionName, maxSize);
}

std::optional<std::string> ReadVersionBlock(const std::string& path)
{
    // The section is capped at 1 MiB, and anything shorter than a node header is refused.
    auto section = ReadElfSection(path, VersionBlockSectionName, 1024 * 1024);
    if (!section || section->size() < 6)
        return std::nullopt;
    // Cuts trailing bytes beyond the root's wLength. A wLength larger than the section leaves the
    // size as it is, and ReadRoot then rejects the block.
    section->resize(std::min<size_t>(section->size(), Get16(*section, 0)));
    VNode root;
    if (!ReadRoot(*section, root))
        return std::nullopt;
    return section;
}

} // namespace Platform
