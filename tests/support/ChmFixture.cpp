/*
 * Builds the bytes of a small compiled HTML help file for the help tests. MakeChmFile takes the
 * fixture's files plus a generated "/#SYSTEM" object from ObjectsOf, sorted without regard to
 * case, and writes the file header, header section 0 and the directory header. It then writes one
 * listing page, optionally an index page that points to it, and every object's bytes back to back
 * as section 0. ChmIndexChildOffset repeats the same sort, so tests can find the byte they damage.
 * Objects that do not fit one 4096-byte listing page raise std::length_error.
 */
#include "tests/support/ChmFixture.h"

#include "tests/support/ByteWriter.h"

#include <algorithm>
#include <stdexcept>
#include <strings.h>

namespace Ostrolux::Test
{

namespace
{

// These lengths match what MakeChmFile writes: 0x60 + 0x18 = 0x78, so the directory header starts
// exactly at ChmDirectoryOffset, and 0x78 + 0x54 is ChmFirstPageOffset.
constexpr uint32_t FileHeaderLength = 0x60;
constexpr uint32_t HeaderSectionLength = 0x18;
constexpr uint32_t DirectoryHeaderLength = 0x54;
constexpr uint32_t ListingHeaderLength = 0x14;
constexpr uint32_t IndexHeaderLength = 0x08;

// A GUID in its stored form (first three fields little-endian).
void Guid(VByteWriter& w, uint32_t a, uint16_t b, uint16_t c, uint64_t d)
{
    w.U32(a).U16(b).U16(c).U64BE(d);
}

// 7 bits per byte, most significant first, the top bit on every byte but the last.
void EncodedInteger(VByteWriter& w, uint64_t value)
{
    // Starts with the lowest 7 bits and puts each higher group in front with its top bit set: 300
    // gives 0x82 0x2C, and 0 gives the single byte 0.
    std::string bytes(1, static_cast<char>(value & 0x7F));
    while ((value >>= 7) != 0)
        bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    w.Bytes(bytes);
}

void Name(VByteWriter& w, const std::string& name)
{
    // The length as an encoded integer, then the text with no terminator.
    EncodedInteger(w, name.size());
    w.Bytes(name);
}

std::string SystemObject(const std::optional<std::string>& defaultTopic)
{
    VByteWriter w;
    // Each record is its code, a length that counts a trailing NUL, the text and that NUL: the
    // title of 13 characters is stored with length 14.
    w.U32(3); // version
    const auto record = [&w](uint16_t code, const std::string& text)
    { w.U16(code).U16(static_cast<uint16_t>(text.size() + 1)).Bytes(text).U8(0); };
    if (defaultTopic)
        record(2, *defaultTopic);
    record(3, "Ostrolux Help"); // the title
    return w.Str();
}

struct VObject
{
    std::string Path;
    std::string Bytes;
};

// The listing page: the entries, then zeros; the number of entries in the last two bytes.
std::string ListingPage(const std::vector<VObject>& objects)
{
    // Offsets add up in the order of objects, so the contents that MakeChmFile appends must follow
    // the same order for each entry's offset to hold.
    VByteWriter entries;
    uint64_t offset = 0;
    for (const VObject& object : objects)
    {
        Name(entries, object.Path);
        EncodedInteger(entries, 0); // section 0
        EncodedInteger(entries, offset);
        EncodedInteger(entries, object.Bytes.size());
        offset += object.Bytes.size();
    }
    // The 20-byte header, the entries and the 2-byte entry count must all fit one block.
    if (ListingHeaderLength + entries.Size() + 2 > ChmBlockLength)
        throw std::length_error("The fixture's objects do not fit one listing page.");
    const auto freeSpace = static_cast<uint32_t>(ChmBlockLength - ListingHeaderLength - entries.Size());
    VByteWriter page;
    // The two -1 values stand for no previous and no next listing page.
    page.Bytes("PMGL").U32(freeSpace).U32(0).I32(-1).I32(-1).Bytes(entries.Str());
    page.Fill(ChmBlockLength - page.Size() - 2).U16(static_cast<uint16_t>(objects.size()));
    return page.Str();
}

// The index page: one entry leading to the listing page, named after its first entry.
std::string IndexPage(const std::string& firstName)
{
    // The single entry's child page number 0 is the listing page.
    VByteWriter entries;
    Name(entries, firstName);
    EncodedInteger(entries, 0);
    VByteWriter page;
    page.Bytes("PMGI").U32(static_cast<uint32_t>(ChmBlockLength - IndexHeaderLength - entries.Size()));
    page.Bytes(entries.Str());
    page.Fill(ChmBlockLength - page.Size() - 2).U16(1);
    return page.Str();
}

std::vector<VObject> ObjectsOf(const VChmFixture& fixture)
{
    std::vector<VObject> objects;
    for (const auto& [path, bytes] : fixture.Files)
        objects.push_back({path, bytes});
    objects.push_back({"/#SYSTEM", SystemObject(fixture.DefaultTopic)});
    // Names in the order of the directory's lookups.
    std::stable_sort(objects.begin(), objects.end(),
                     [](const VObject& a, const VObject& b)
                     { return ::strcasecmp(a.Path.c_str(), b.Path.c_str()) < 0; });
    return objects;
}

// An uncompressed 24-bit bitmap of one colour.
std::string SolidBitmap(int size, uint8_t red, uint8_t green, uint8_t blue)
{
    // Each row is rounded up to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16,
    // and a width of 48 needs 144 with no padding.
    const uint32_t rowLength = (static_cast<uint32_t>(size) * 3 + 3) & ~3u;
    const uint32_t pixelsLength = rowLength * static_cast<uint32_t>(size);
    VByteWriter w;
    // 54 is the 14-byte file header plus the 40-byte info header, so the pixels start right after
    // them.
    w.Bytes("BM").U32(54 + pixelsLength).U32(0).U32(54);
    w.U32(40).I32(size).I32(size).U16(1).U16(24).U32(0).U32(pixelsLength).I32(2835).I32(2835).U32(0).U32(0);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
            w.U8(blue).U8(green).U8(red);
        w.Fill(rowLength - static_cast<uint32_t>(size) * 3);
    }
    return w.Str();
}

} // namespace

VChmFixture MakeHelpTopicsFixture(const std::string& introText)
{
    VChmFixture fixture;
    fixture.Files.emplace_back(
        ChmIntroductionTopic, "<html><head><title>Introduction</title></head><body><h1>Introduction</h1><p>" +
                                  introText + "</p><p><img src=\"images/logo.bmp\"></p></body></html>");
    fixture.Files.emplace_back(ChmLogoImage, SolidBitmap(48, 0xFF, 0, 0));
    std::string longPage = "<html><body><h1>Long</h1>";
    for (int i = 0; i < 200; ++i)
        longPage += "<p>Paragraph " + std::to_string(i) + "</p>";
    longPage += "<h2><a name=\"details\">Details</a></h2><p>The details.</p>";
    for (int i = 0; i < 50; ++i)
        longPage += "<p>More " + std::to_string(i) + "</p>";
    longPage += "</body></html>";
    fixture.Files.emplace_back(ChmLongTopic, longPage);
    // Drops the leading '/', as the #SYSTEM default topic is stored without it.
    fixture.DefaultTopic = std::string(ChmIntroductionTopic).substr(1);
    return fixture;
}

size_t ChmIndexChildOffset(const VChmFixture& fixture)
{
    const std::string firstName = ObjectsOf(fixture).front().Path;
    // After the page header and the name's length byte and text.
    return ChmFirstPageOffset + ChmBlockLength + IndexHeaderLength + 1 + firstName.size();
}

std::string MakeChmFile(const VChmFixture& fixture)
{
    const std::vector<VObject> objects = ObjectsOf(fixture);
    const uint32_t pageCount = fixture.WithIndexPage ? 2 : 1;
    // With one page: 0x54 + 0x1000, so the data starts at 0x78 + 0x1054 = 0x10CC.
    const uint64_t directoryLength = DirectoryHeaderLength + uint64_t{pageCount} * ChmBlockLength;
    const uint64_t dataOffset = ChmDirectoryOffset + directoryLength;
    uint64_t contentLength = 0;
    for (const VObject& object : objects)
        contentLength += object.Bytes.size();

    VByteWriter w;
    w.Bytes("ITSF").U32(3).U32(FileHeaderLength).U32(1);
    if (fixture.VersionBytes)
        w.U8(0xFF)
            .U8((*fixture.VersionBytes)[0])
            .U8((*fixture.VersionBytes)[1])
            .U8((*fixture.VersionBytes)[2]);
    else
        w.U32(0);
    w.U32(0x0409); // language
    Guid(w, 0x7C01FD10, 0x7BAA, 0x11D0, 0x9E0C00A0C922E6ECull);
    Guid(w, 0x7C01FD11, 0x7BAA, 0x11D0, 0x9E0C00A0C922E6ECull);
    w.U64(FileHeaderLength).U64(HeaderSectionLength);
    w.U64(ChmDirectoryOffset).U64(directoryLength);
    w.U64(dataOffset);

    // Header section 0: the file's length.
    w.U32(0x01FE).U32(0).U64(dataOffset + contentLength).U32(0).U32(0);

    w.Bytes("ITSP").U32(1).U32(DirectoryHeaderLength).U32(0x0A).U32(ChmBlockLength);
    w.U32(2);                              // density of the listing pages' quick references
    w.U32(pageCount);                      // index depth
    w.I32(fixture.WithIndexPage ? 1 : -1); // root page
    w.U32(0).I32(-1);                      // first and last listing page
    w.U32(pageCount).I32(-1).U32(0x0409);
    Guid(w, 0x5D02926A, 0x212E, 0x11D0, 0x9DF900A0C922E6ECull);
    w.U32(DirectoryHeaderLength).I32(-1).I32(-1).I32(-1);

    w.Bytes(ListingPage(objects));
    // Named after the first sorted object, which is also the first entry on the listing page.
    if (fixture.WithIndexPage)
        w.Bytes(IndexPage(objects.front().Path));
    for (const VObject& object : objects)
        w.Bytes(object.Bytes);
    return w.Str();
}

} // namespace Ostrolux::Test
