// Writes the EPSG table that the map carries as its RC data 22000 (resources/EpsgTable.txt) from a
// PROJ database:
//
//   EpsgTableGenerator <proj.db> [<output>]
//
// Every geographic 2D, projected and geocentric CRS of the EPSG authority with a code from 2000 to
// 32766 becomes two lines, sorted by code:
//   # <name>
//   <<code>> <PROJ string> <>
// The PROJ string is the one of the CRS bound to WGS 84 when that carries "+towgs84", else the CRS's
// own, without " +type=crs". A CRS that has no PROJ string is left out. The output is ASCII: a
// character outside ASCII becomes '?', a control character a blank. Without <output> the table goes
// to the standard output.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <proj.h>
#include <proj_experimental.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int FirstCode = 2000;
constexpr int LastCode = 32766;

struct VContextDeleter
{
    void operator()(PJ_CONTEXT* context) const { proj_context_destroy(context); }
};
struct VObjectDeleter
{
    void operator()(PJ* object) const { proj_destroy(object); }
};
using VContext = std::unique_ptr<PJ_CONTEXT, VContextDeleter>;
using VObject = std::unique_ptr<PJ, VObjectDeleter>;

struct VEntry
{
    int Code = 0;
    std::string Name;
};

// The text with every UTF-8 sequence outside ASCII replaced by '?' and every control character by
// a blank, so that the table stays ASCII and one line per entry.
std::string ToAsciiLine(const std::string& text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80)
        {
            // Skip the continuation bytes of the sequence.
            while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
                ++i;
            result += '?';
        }
        else if (c < 0x20 || c == 0x7F)
            result += ' ';
        else
            result += static_cast<char>(c);
    }
    return result;
}

bool ParseCode(const char* text, int& code)
{
    if (!text || !*text)
        return false;
    int value = 0;
    for (const char* p = text; *p; ++p)
    {
        if (*p < '0' || *p > '9' || value > LastCode)
            return false;
        value = value * 10 + (*p - '0');
    }
    code = value;
    return true;
}

std::vector<VEntry> ListCrs(PJ_CONTEXT* context)
{
    const PJ_TYPE types[] = {PJ_TYPE_GEOGRAPHIC_2D_CRS, PJ_TYPE_PROJECTED_CRS, PJ_TYPE_GEOCENTRIC_CRS};
    PROJ_CRS_LIST_PARAMETERS* parameters = proj_get_crs_list_parameters_create();
    parameters->types = types;
    parameters->typesCount = std::size(types);
    parameters->allow_deprecated = 1;
    int count = 0;
    PROJ_CRS_INFO** list = proj_get_crs_info_list_from_database(context, "EPSG", parameters, &count);
    proj_get_crs_list_parameters_destroy(parameters);
    if (!list)
        throw std::runtime_error("the database lists no EPSG coordinate reference systems");

    std::vector<VEntry> entries;
    for (int i = 0; i < count; ++i)
    {
        int code = 0;
        if (ParseCode(list[i]->code, code) && code >= FirstCode && code <= LastCode)
            entries.push_back({code, list[i]->name ? list[i]->name : ""});
    }
    proj_crs_info_list_destroy(list);
    std::sort(entries.begin(), entries.end(),
              [](const VEntry& a, const VEntry& b) { return a.Code < b.Code; });
    return entries;
}

std::string ProjString(PJ_CONTEXT* context, const PJ* object)
{
    const char* text = proj_as_proj_string(context, object, PJ_PROJ_4, nullptr);
    return text ? text : "";
}

// The PROJ string of the CRS, empty when it has none.
std::string Definition(PJ_CONTEXT* context, int code)
{
    const std::string codeText = std::to_string(code);
    VObject crs(proj_create_from_database(context, "EPSG", codeText.c_str(), PJ_CATEGORY_CRS, 0, nullptr));
    if (!crs)
        return {};
    std::string definition;
    if (VObject bound(proj_crs_create_bound_crs_to_WGS84(context, crs.get(), nullptr)); bound)
    {
        definition = ProjString(context, bound.get());
        if (definition.find("+towgs84") == std::string::npos)
            definition.clear();
    }
    if (definition.empty())
        definition = ProjString(context, crs.get());

    const std::string crsType = " +type=crs";
    for (size_t at = definition.find(crsType); at != std::string::npos; at = definition.find(crsType))
        definition.erase(at, crsType.size());
    // A definition line ends at the first '<', so a string holding one cannot be carried.
    if (definition.find_first_of("<>") != std::string::npos)
        return {};
    return ToAsciiLine(definition);
}

std::string Metadata(PJ_CONTEXT* context, const char* key)
{
    const char* value = proj_context_get_database_metadata(context, key);
    return value ? value : "unknown";
}

VContext OpenDatabase(const std::string& database)
{
    VContext context(proj_context_create());
    if (!context)
        throw std::runtime_error("cannot create a PROJ context");
    proj_log_level(context.get(), PJ_LOG_NONE);
    proj_context_set_enable_network(context.get(), 0);
    if (!proj_context_set_database_path(context.get(), database.c_str(), nullptr, nullptr))
        throw std::runtime_error("cannot open the PROJ database " + database);
    return context;
}

// The definitions of the entries, in their order. Binding a CRS to WGS 84 searches the database for
// its transformations, which takes most of the time, so a few threads share the work, each with a
// PROJ context of its own.
std::vector<std::string> Definitions(const std::string& database, const std::vector<VEntry>& entries)
{
    std::vector<std::string> definitions(entries.size());
    std::vector<VContext> contexts;
    const unsigned threadCount = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (unsigned i = 0; i < threadCount; ++i)
        contexts.push_back(OpenDatabase(database));
    std::atomic<size_t> next = 0;
    std::vector<std::thread> threads;
    for (VContext& context : contexts)
        threads.emplace_back(
            [&, context = context.get()]
            {
                for (size_t i = next++; i < entries.size(); i = next++)
                    definitions[i] = Definition(context, entries[i].Code);
            });
    for (std::thread& thread : threads)
        thread.join();
    return definitions;
}

std::string Table(const std::string& database)
{
    VContext context = OpenDatabase(database);
    const std::vector<VEntry> entries = ListCrs(context.get());
    const std::vector<std::string> definitions = Definitions(database, entries);

    std::ostringstream out;
    out << "# EPSG coordinate reference systems as PROJ definitions, written by "
           "tools/EpsgTableGenerator.cpp\n"
        << "# from a PROJ " << Metadata(context.get(), "PROJ.VERSION") << " database: EPSG dataset "
        << Metadata(context.get(), "EPSG.VERSION") << " of " << Metadata(context.get(), "EPSG.DATE") << ".\n"
        << "# The EPSG Geodetic Parameter Dataset is owned by IOGP and used under its terms of use,\n"
        << "# https://epsg.org/terms-of-use.html (see resources/EpsgTable.md).\n";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (!definitions[i].empty())
            out << "# " << ToAsciiLine(entries[i].Name) << "\n<" << entries[i].Code << "> " << definitions[i]
                << " <>\n";
    }
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: %s <proj.db> [<output>]\n", argv[0]);
        return 2;
    }
    try
    {
        const std::string table = Table(argv[1]);
        if (argc == 2)
        {
            std::cout << table;
            std::cout.flush();
            return std::cout ? 0 : 1;
        }
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << table;
        out.close();
        if (!out)
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "EpsgTableGenerator: %s\n", e.what());
        return 1;
    }
}
