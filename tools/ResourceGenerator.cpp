// Writes the C++ sources that carry a program's resources; run by the build (cmake/VersionBlock.cmake):
//
//   ResourceGenerator version <output.cpp> <file version a.b.c.d> <product version a.b.c.d> <Key=Value>...
//       the program's version block, in its ELF section. Each Key=Value (UTF-8) becomes a string of the
//       block's one string table (US English, Unicode); pairs with an empty value are left out.
//   ResourceGenerator rcdata <output.cpp> <id> <file>
//       the file's bytes as the program's RC data resource id, registered when the program starts.
#include "foundation/text/Encoding.h"
#include "platform/VersionBlock.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>

namespace
{

// "a.b.c.d" as the two 32-bit halves of a version; every part must be 0 to 65535.
std::pair<uint32_t, uint32_t> ParseVersion(const std::string& text)
{
    uint32_t parts[4] = {};
    std::istringstream in(text);
    std::string part;
    int count = 0;
    while (std::getline(in, part, '.'))
    {
        if (count == 4 || part.empty() || part.size() > 5 ||
            part.find_first_not_of("0123456789") != std::string::npos || std::stoul(part) > 0xFFFF)
            throw std::invalid_argument("bad version number: " + text);
        parts[count++] = static_cast<uint32_t>(std::stoul(part));
    }
    if (count != 4)
        throw std::invalid_argument("a version number needs four parts: " + text);
    return {(parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]};
}

// The bytes as the initialiser of an array (at least one element, so that the array may be empty).
std::string ByteList(const std::string& bytes)
{
    std::ostringstream out;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        out << (i % 16 == 0 ? "\n    " : " ");
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x,", static_cast<unsigned char>(bytes[i]));
        out << hex;
    }
    if (bytes.empty())
        out << "0";
    return out.str();
}

std::string VersionSource(int argc, char** argv)
{
    if (argc < 5)
        throw std::invalid_argument(
            "version needs <output.cpp> <file version> <product version> [Key=Value]...");
    Platform::VVersionBlockContent content;
    std::tie(content.FixedInfo.dwFileVersionMS, content.FixedInfo.dwFileVersionLS) = ParseVersion(argv[3]);
    std::tie(content.FixedInfo.dwProductVersionMS, content.FixedInfo.dwProductVersionLS) =
        ParseVersion(argv[4]);
    Platform::VVersionStringTable table;
    for (int i = 5; i < argc; ++i)
    {
        const std::string pair = argv[i];
        const size_t equals = pair.find('=');
        if (equals == 0 || equals == std::string::npos)
            throw std::invalid_argument("a string must be Key=Value: " + pair);
        if (equals + 1 < pair.size())
            table.Strings.emplace_back(Ostrolux::ToUtf16(Ostrolux::Utf8ToWide(pair.substr(0, equals))),
                                       Ostrolux::ToUtf16(Ostrolux::Utf8ToWide(pair.substr(equals + 1))));
    }
    content.Translations.emplace_back(table.Language, table.CodePage);
    content.StringTables.push_back(std::move(table));
    const std::string block = Platform::BuildVersionBlock(content);

    std::ostringstream out;
    out << "namespace\n{\n"
        << "alignas(4) __attribute__((section(\"" << Platform::VersionBlockSectionName
        << "\"), used)) const unsigned char VersionBlock[" << block.size() << "] = {" << ByteList(block)
        << "\n};\n}\n";
    return out.str();
}

std::string RcDataSource(int argc, char** argv)
{
    if (argc != 5)
        throw std::invalid_argument("rcdata needs <output.cpp> <id> <file>");
    const std::string id = argv[3];
    if (id.empty() || id.size() > 5 || id.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(id) == 0 || std::stoul(id) > 0xFFFF)
        throw std::invalid_argument("a resource id is a number from 1 to 65535: " + id);
    std::ifstream in(argv[4], std::ios::binary);
    if (!in.is_open())
        throw std::runtime_error(std::string("cannot open ") + argv[4]);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        throw std::runtime_error(std::string("cannot read ") + argv[4]);

    std::ostringstream out;
    out << "#include \"platform/ResourceTable.h\"\n\nnamespace\n{\n"
        << "const unsigned char Data[] = {" << ByteList(bytes) << "\n};\n"
        << "const Platform::VResourceRegistration Registration(Platform::RT_RCDATA, " << id
        << ", std::span<const uint8_t>(Data, " << bytes.size() << "));\n}\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    try
    {
        const std::string mode = argc > 1 ? argv[1] : "";
        std::string source;
        if (mode == "version")
            source = VersionSource(argc, argv);
        else if (mode == "rcdata")
            source = RcDataSource(argc, argv);
        else
            throw std::invalid_argument("usage: ResourceGenerator version|rcdata <output.cpp> ...");

        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << "// Generated by ResourceGenerator at build time; do not edit.\n" << source;
        out.close();
        if (!out)
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "ResourceGenerator: %s\n", e.what());
        return 1;
    }
}
