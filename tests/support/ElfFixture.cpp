/*
 * Writes minimal little-endian ELF files for tests. MakeElfFile lays out the header, each
 * section's data aligned to 4 bytes, the section-name table, and then the section header table
 * aligned to 8. It fills the header fields last, once the table's offset is known. PutNumber
 * writes every number and grows the string when a field lies past its end.
 */
#include "tests/support/ElfFixture.h"

namespace Ostrolux::Test
{

void PutNumber(std::string& bytes, size_t offset, unsigned long long value, size_t width)
{
    // Grows the string with zeros first, so a field past the end can be written: 0x1234 at width 2
    // becomes 0x34 0x12.
    if (bytes.size() < offset + width)
        bytes.resize(offset + width, '\0');
    for (size_t i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

VElfImage MakeElfFile(const std::vector<std::pair<std::string, std::string>>& sections, bool is64)
{
    const size_t headerSize = is64 ? 64 : 52;
    const size_t entrySize = is64 ? 64 : 40;
    const size_t word = is64 ? 8 : 4;
    VElfImage image;
    std::string& b = image.Bytes;
    b.assign(headerSize, '\0');
    b.replace(0, 4,
              "\x7F"
              "ELF");
    b[4] = is64 ? 2 : 1; // class
    b[5] = 1;            // little-endian
    b[6] = 1;            // version

    std::vector<size_t> offsets;
    // Starts with a NUL, so offset 0 is the empty name that the empty entry 0 uses.
    std::string names(1, '\0');
    std::vector<size_t> nameOffsets;
    for (const auto& [name, data] : sections)
    {
        // Aligns each section's data to 4 bytes: a size of 70 becomes 72.
        b.resize((b.size() + 3) & ~size_t{3}, '\0');
        offsets.push_back(b.size());
        b += data;
        nameOffsets.push_back(names.size());
        names += name;
        names += '\0';
    }
    const size_t namesName = names.size();
    names += ".shstrtab";
    names += '\0';
    const size_t namesOffset = b.size();
    b += names;
    b.resize((b.size() + 7) & ~size_t{7}, '\0');
    image.SectionHeadersOffset = b.size();
    image.SectionHeaderSize = entrySize;

    // The given sections, plus the empty entry 0 and the name table at the end.
    const size_t count = sections.size() + 2;
    b.resize(b.size() + count * entrySize, '\0');
    auto putSection = [&](size_t index, size_t name, unsigned type, size_t offset, size_t size)
    {
        const size_t at = image.SectionHeadersOffset + index * entrySize;
        PutNumber(b, at, name, 4);
        PutNumber(b, at + 4, type, 4);
        // Only the name, type, offset and size fields are set; all other header fields stay zero.
        PutNumber(b, at + (is64 ? 24 : 16), offset, word);
        PutNumber(b, at + (is64 ? 32 : 20), size, word);
    };
    for (size_t i = 0; i < sections.size(); ++i)
        putSection(i + 1, nameOffsets[i], 1 /* PROGBITS */, offsets[i], sections[i].second.size());
    putSection(count - 1, namesName, 3 /* STRTAB */, namesOffset, names.size());

    // Written only now, because e_shoff depends on where the data and the names ended; 0x3E and
    // 0x03 are the x86-64 and i386 machine codes.
    PutNumber(b, 0x10, 2, 2);                                           // e_type: executable
    PutNumber(b, 0x12, is64 ? 0x3E : 0x03, 2);                          // e_machine
    PutNumber(b, 0x14, 1, 4);                                           // e_version
    PutNumber(b, is64 ? 0x28 : 0x20, image.SectionHeadersOffset, word); // e_shoff
    PutNumber(b, is64 ? 0x34 : 0x28, headerSize, 2);                    // e_ehsize
    PutNumber(b, is64 ? 0x3A : 0x2E, entrySize, 2);                     // e_shentsize
    PutNumber(b, is64 ? 0x3C : 0x30, count, 2);                         // e_shnum
    // The name table is the last section header.
    PutNumber(b, is64 ? 0x3E : 0x32, count - 1, 2);                     // e_shstrndx
    return image;
}

} // namespace Ostrolux::Test
