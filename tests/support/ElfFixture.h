#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Ostrolux::Test
{

// A minimal little-endian ELF file: the header, the sections' data, the section-name table and the
// section headers (index 0 empty, then the given sections in order, then ".shstrtab").
struct VElfImage
{
    std::string Bytes;
    size_t SectionHeadersOffset = 0;
    size_t SectionHeaderSize = 0; // 64 or 40
};

VElfImage MakeElfFile(const std::vector<std::pair<std::string, std::string>>& sections, bool is64 = true);

// Little-endian number of width bytes written into bytes at offset.
void PutNumber(std::string& bytes, size_t offset, unsigned long long value, size_t width);

} // namespace Ostrolux::Test
