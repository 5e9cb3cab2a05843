#include "toolkit/help/ChmFile.h"

#include "foundation/files/File.h"

#include <algorithm>
#include <chm_lib.h>
#include <climits>
#include <optional>
#include <string_view>
#include <strings.h>
#include <vector>

namespace Ostrolux
{

namespace
{

// The container: the file header ("ITSF"), the directory header ("ITSP"), then the directory's
// pages of BlockLength bytes each. Listing pages ("PMGL") hold entries {name, section, offset,
// length}; index pages ("PMGI") hold entries {first name below, child page} and lead from the root
// page to the listing pages. Numbers in entries are "encoded integers": 7 bits per byte, most
// significant first, the top bit set on every byte but the last.
constexpr uint32_t FileHeaderV2Length = 0x58;
constexpr uint32_t FileHeaderV3Length = 0x60;
constexpr uint32_t DirectoryHeaderLength = 0x54;
constexpr uint32_t ListingHeaderLength = 0x14;
constexpr uint32_t IndexHeaderLength = 0x08;
// Help compilers write pages of 4096 bytes; the bounds keep page buffers small.
constexpr uint32_t MinBlockLength = 0x100;
constexpr uint32_t MaxBlockLength = 0x10000;
// The longest name libchm takes.
constexpr size_t MaxNameLength = CHM_MAX_PATHLEN;
// An encoded integer of more bytes would not fit 63 bits.
constexpr int MaxEncodedIntegerBytes = 9;

// The objects that describe the compressed section.
constexpr const char* ResetTableName = "::DataSpace/Storage/MSCompressed/Transform/"
                                       "{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";
constexpr const char* ContentName = "::DataSpace/Storage/MSCompressed/Content";
constexpr const char* ControlDataName = "::DataSpace/Storage/MSCompressed/ControlData";
constexpr uint64_t ResetTableLength = 0x28;
constexpr uint64_t ControlDataMinLength = 0x18;
constexpr uint64_t ControlDataMaxLength = 256; // libchm refuses longer control data
constexpr uint64_t LzxFrameLength = 0x8000;
constexpr uint64_t MinLzxWindow = uint64_t{1} << 15;
constexpr uint64_t MaxLzxWindow = uint64_t{1} << 21;

uint32_t GetU32(std::string_view bytes, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 4; i > 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i - 1]);
    return value;
}

uint64_t GetU64(std::string_view bytes, size_t offset)
{
    return GetU32(bytes, offset) | uint64_t{GetU32(bytes, offset + 4)} << 32;
}

// Exactly length bytes at offset, or false.
bool ReadAt(VBlockFile& file, uint64_t offset, size_t length, std::string& bytes)
{
    bytes.assign(length, '\0');
    return offset <= static_cast<uint64_t>(MaxFilePosition) && file.Seek(static_cast<int64_t>(offset), 0) &&
           file.ReadExact(bytes.data(), static_cast<int32_t>(length), nullptr);
}

struct VEntry
{
    std::string Name;
    uint64_t Section = 0; // listing pages: 0 uncompressed, 1 compressed
    uint64_t Start = 0;   // listing pages: offset in the section; index pages: the child page
    uint64_t Length = 0;
};

// Reads the entries of a page's used part; no read leaves it.
class VEntryReader
{
public:
    VEntryReader(std::string_view used, size_t headerLength) : Used(used), Pos(headerLength) {}

    bool AtEnd() const { return Pos >= Used.size(); }

    bool Number(uint64_t& value)
    {
        value = 0;
        for (int i = 0; i < MaxEncodedIntegerBytes && Pos < Used.size(); ++i)
        {
            const auto byte = static_cast<unsigned char>(Used[Pos++]);
            value = (value << 7) | (byte & 0x7F);
            if (byte < 0x80)
                return true;
        }
        return false;
    }

    bool Name(std::string& name)
    {
        uint64_t length = 0;
        if (!Number(length) || length > MaxNameLength || length > Used.size() - Pos)
            return false;
        name.assign(Used.substr(Pos, static_cast<size_t>(length)));
        Pos += static_cast<size_t>(length);
        return true;
    }

private:
    std::string_view Used;
    size_t Pos;
};

// The directory of a file, checked so that libchm's walks through it stay inside its pages and end.
class VDirectory
{
public:
    explicit VDirectory(VBlockFile& file) : File(file) {}

    bool ReadHeaders(uint64_t& fileSize, uint64_t& dataOffset)
    {
        const int64_t size = File.GetSize();
        if (size < static_cast<int64_t>(FileHeaderV3Length))
            return false;
        FileSize = static_cast<uint64_t>(size);

        // libchm reads the longer header whatever the version.
        std::string header;
        if (!ReadAt(File, 0, FileHeaderV3Length, header) || header.compare(0, 4, "ITSF") != 0)
            return false;
        const uint32_t version = GetU32(header, 4);
        const uint32_t headerLength = GetU32(header, 8);
        const uint64_t directoryOffset = GetU64(header, 0x48);
        const uint64_t directoryLength = GetU64(header, 0x50);
        if (version == 3 && headerLength >= FileHeaderV3Length)
            dataOffset = GetU64(header, 0x58);
        else if (version == 2 && headerLength >= FileHeaderV2Length && directoryLength <= FileSize)
            dataOffset = directoryOffset + directoryLength;
        else
            return false;
        if (directoryOffset > FileSize || FileSize - directoryOffset < DirectoryHeaderLength ||
            dataOffset > FileSize)
            return false;

        std::string directory;
        if (!ReadAt(File, directoryOffset, DirectoryHeaderLength, directory) ||
            directory.compare(0, 4, "ITSP") != 0 || GetU32(directory, 4) != 1 ||
            GetU32(directory, 8) != DirectoryHeaderLength)
            return false;
        BlockLength = GetU32(directory, 0x10);
        const auto root = static_cast<int32_t>(GetU32(directory, 0x1C));
        const auto head = static_cast<int32_t>(GetU32(directory, 0x20));
        BlockCount = GetU32(directory, 0x28);
        PagesOffset = directoryOffset + DirectoryHeaderLength;
        if (BlockLength < MinBlockLength || BlockLength > MaxBlockLength || BlockCount == 0 ||
            BlockCount > INT32_MAX || BlockCount > (FileSize - PagesOffset) / BlockLength)
            return false;
        // Without index pages the first listing page is the root.
        Root = root < 0 ? head : root;
        fileSize = FileSize;
        return Root >= 0 && static_cast<uint64_t>(Root) < BlockCount;
    }

    // Every page reachable from the root is a well-formed listing or index page, and no path through
    // the index pages meets a page twice.
    bool CheckPages() const
    {
        enum : uint8_t
        {
            Unseen,
            OnPath,
            Done
        };
        struct VFrame
        {
            uint32_t Page;
            std::vector<uint32_t> Children;
            size_t Next = 0;
        };
        std::vector<uint8_t> state(BlockCount, Unseen);
        std::vector<VFrame> path;
        const auto enter = [&](uint32_t pageIndex)
        {
            bool isListing = false;
            std::vector<VEntry> entries;
            if (!ReadPage(pageIndex, isListing, entries))
                return false;
            VFrame frame{pageIndex, {}};
            if (!isListing)
            {
                for (const VEntry& entry : entries)
                    frame.Children.push_back(static_cast<uint32_t>(entry.Start));
            }
            state[pageIndex] = OnPath;
            path.push_back(std::move(frame));
            return true;
        };

        if (!enter(static_cast<uint32_t>(Root)))
            return false;
        while (!path.empty())
        {
            VFrame& frame = path.back();
            if (frame.Next == frame.Children.size())
            {
                state[frame.Page] = Done;
                path.pop_back();
                continue;
            }
            const uint32_t child = frame.Children[frame.Next++];
            if (state[child] == OnPath)
                return false;
            if (state[child] == Unseen && !enter(child))
                return false;
        }
        return true;
    }

    // The entry libchm finds for the name: down the index pages by name order (ignoring ASCII case),
    // then along the listing page. Call after CheckPages.
    std::optional<VEntry> Find(const char* name) const
    {
        int64_t pageIndex = Root;
        for (uint32_t step = 0; pageIndex >= 0 && step < BlockCount; ++step)
        {
            bool isListing = false;
            std::vector<VEntry> entries;
            if (!ReadPage(static_cast<uint32_t>(pageIndex), isListing, entries))
                return std::nullopt;
            if (isListing)
            {
                for (const VEntry& entry : entries)
                {
                    if (::strcasecmp(entry.Name.c_str(), name) == 0)
                        return entry;
                }
                return std::nullopt;
            }
            pageIndex = -1;
            for (const VEntry& entry : entries)
            {
                if (::strcasecmp(entry.Name.c_str(), name) > 0)
                    break;
                pageIndex = static_cast<int64_t>(entry.Start);
            }
        }
        return std::nullopt;
    }

    uint64_t GetFileSize() const { return FileSize; }

private:
    bool ReadPage(uint32_t pageIndex, bool& isListing, std::vector<VEntry>& entries) const
    {
        std::string page;
        if (!ReadAt(File, PagesOffset + uint64_t{pageIndex} * BlockLength, BlockLength, page))
            return false;
        isListing = page.compare(0, 4, "PMGL") == 0;
        if (!isListing && page.compare(0, 4, "PMGI") != 0)
            return false;
        const uint32_t headerLength = isListing ? ListingHeaderLength : IndexHeaderLength;
        const uint32_t freeSpace = GetU32(page, 4);
        if (freeSpace > BlockLength - headerLength)
            return false;
        VEntryReader reader(std::string_view(page).substr(0, BlockLength - freeSpace), headerLength);
        while (!reader.AtEnd())
        {
            VEntry entry;
            if (!reader.Name(entry.Name))
                return false;
            if (isListing)
            {
                if (!reader.Number(entry.Section) || !reader.Number(entry.Start) ||
                    !reader.Number(entry.Length) || entry.Section > 1)
                    return false;
            }
            else if (!reader.Number(entry.Start) || entry.Start >= BlockCount)
                return false;
            entries.push_back(std::move(entry));
        }
        return true;
    }

    VBlockFile& File;
    uint64_t FileSize = 0;
    uint64_t PagesOffset = 0;
    uint32_t BlockLength = 0;
    uint32_t BlockCount = 0;
    int32_t Root = -1;
};

bool InsideSection0(const VEntry& entry, uint64_t dataOffset, uint64_t fileSize)
{
    return entry.Section == 0 && entry.Start <= fileSize - dataOffset &&
           entry.Length <= fileSize - dataOffset - entry.Start;
}

// libchm decompresses the compressed section only when its three describing objects are found in
// section 0; their values must then be ones its decoder works with (it divides by some of them and
// sizes its buffers by others). Gives the decompressed length of the section, 0 without one.
bool CheckCompressedSection(const VDirectory& directory, VBlockFile& file, uint64_t dataOffset,
                            uint64_t& compressedLength)
{
    compressedLength = 0;
    const std::optional<VEntry> resetTable = directory.Find(ResetTableName);
    const std::optional<VEntry> content = directory.Find(ContentName);
    const std::optional<VEntry> controlData = directory.Find(ControlDataName);
    if (!resetTable || !content || !controlData || resetTable->Section != 0 || content->Section != 0 ||
        controlData->Section != 0)
        return true;

    const uint64_t fileSize = directory.GetFileSize();
    if (!InsideSection0(*resetTable, dataOffset, fileSize) ||
        !InsideSection0(*content, dataOffset, fileSize) ||
        !InsideSection0(*controlData, dataOffset, fileSize) || resetTable->Length < ResetTableLength ||
        controlData->Length < ControlDataMinLength || controlData->Length > ControlDataMaxLength)
        return false;

    std::string table;
    std::string control;
    if (!ReadAt(file, dataOffset + resetTable->Start, ResetTableLength, table) ||
        !ReadAt(file, dataOffset + controlData->Start, static_cast<size_t>(controlData->Length), control))
        return false;

    const uint32_t tableVersion = GetU32(table, 0);
    const uint64_t blockCount = GetU32(table, 4);
    const uint64_t tableOffset = GetU32(table, 12);
    const uint64_t uncompressed = GetU64(table, 16);
    const uint64_t compressed = GetU64(table, 24);
    const uint64_t frameLength = GetU64(table, 32);
    if (tableVersion != 2 || blockCount == 0 || tableOffset > resetTable->Length ||
        blockCount > (resetTable->Length - tableOffset) / 8 || frameLength != LzxFrameLength ||
        compressed > content->Length)
        return false;

    const uint32_t controlVersion = GetU32(control, 8);
    uint64_t resetInterval = GetU32(control, 12);
    uint64_t window = GetU32(control, 16);
    const uint64_t windowsPerReset = GetU32(control, 20);
    if (control.compare(4, 4, "LZXC") != 0 || (controlVersion != 1 && controlVersion != 2))
        return false;
    if (controlVersion == 2)
    {
        resetInterval *= LzxFrameLength;
        window *= LzxFrameLength;
    }
    if (window < MinLzxWindow || window > MaxLzxWindow || (window & (window - 1)) != 0 ||
        resetInterval == 0 || resetInterval > UINT32_MAX || resetInterval % (window / 2) != 0 ||
        windowsPerReset == 0)
        return false;
    const uint64_t resetBlocks = resetInterval / (window / 2) * windowsPerReset;
    if (resetBlocks > UINT32_MAX)
        return false;

    compressedLength = uncompressed;
    return true;
}

// The default topic from the records {code, length, data} of "#SYSTEM" (code 2), with '/' in front
// and '/' for '\'.
std::string DefaultTopicOf(const std::string& system)
{
    size_t pos = 4; // after the version
    while (pos + 4 <= system.size())
    {
        const auto code = static_cast<uint16_t>(GetU32(system, pos) & 0xFFFF);
        const size_t length = GetU32(system, pos) >> 16;
        pos += 4;
        if (length > system.size() - pos)
            break;
        if (code == 2)
        {
            std::string topic = system.substr(pos, length);
            topic.resize(std::min(topic.size(), topic.find('\0')));
            if (topic.empty())
                return {};
            std::replace(topic.begin(), topic.end(), '\\', '/');
            return topic.front() == '/' ? topic : '/' + topic;
        }
        pos += length;
    }
    return {};
}

} // namespace

std::unique_ptr<VChmFile> VChmFile::Open(const std::wstring& path)
{
    VBlockFile file;
    VLayout layout;
    try
    {
        file.Open(path);
        VDirectory directory(file);
        if (!directory.ReadHeaders(layout.FileSize, layout.DataOffset) || !directory.CheckPages() ||
            !CheckCompressedSection(directory, file, layout.DataOffset, layout.CompressedLength))
            return nullptr;
    }
    catch (const VFileError&)
    {
        return nullptr;
    }

    // libchm opens the very file that was checked, not whatever the name leads to by now.
    const std::string checkedFile = "/proc/self/fd/" + std::to_string(file.GetHandle());
    ::chmFile* handle = ::chm_open(checkedFile.c_str());
    if (handle == nullptr)
        return nullptr;
    std::unique_ptr<VChmFile> chm(new VChmFile(handle, layout));
    if (const std::optional<std::string> system = chm->ReadObject("/#SYSTEM"))
        chm->DefaultTopic = DefaultTopicOf(*system);
    return chm;
}

VChmFile::VChmFile(::chmFile* handle, const VLayout& layout) : Handle(handle), Layout(layout) {}

VChmFile::~VChmFile()
{
    ::chm_close(Handle);
}

std::optional<std::string> VChmFile::ReadObject(const std::string& path) const
{
    if (path.empty() || path.size() > MaxNameLength || path.find('\0') != std::string::npos)
        return std::nullopt;
    ::chmUnitInfo unit = {};
    if (::chm_resolve_object(Handle, path.c_str(), &unit) != CHM_RESOLVE_SUCCESS ||
        unit.length > MaxObjectSize)
        return std::nullopt;
    const uint64_t sectionLength =
        unit.space == CHM_UNCOMPRESSED ? Layout.FileSize - Layout.DataOffset : Layout.CompressedLength;
    if (unit.start > sectionLength || unit.length > sectionLength - unit.start)
        return std::nullopt;

    std::string bytes(static_cast<size_t>(unit.length), '\0');
    if (unit.length != 0 &&
        ::chm_retrieve_object(Handle, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                              static_cast<LONGINT64>(unit.length)) != static_cast<LONGINT64>(unit.length))
        return std::nullopt;
    return bytes;
}

} // namespace Ostrolux
