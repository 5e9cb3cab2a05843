// The settings store's file and the version block (OSTROLUX_FUZZ_TARGET):
//   registry      the input as the store's file of HKEY_CURRENT_USER, read when the store next looks
//                 at it; every key is walked and every value read, as the programs read them;
//   versionblock  the input as a version block searched for the values the programs ask for, and as
//                 a program file whose version block section is read.

#include "foundation/text/Encoding.h"
#include "platform/RegistryStore.h"
#include "platform/VersionBlock.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace
{

const std::string_view Target = OSTROLUX_FUZZ_TARGET;

// Bounds of the walk, far beyond what the inputs can hold.
constexpr int MaxDepth = 64;
constexpr int MaxKeys = 100000;

volatile double Sink = 0;

void Walk(Platform::HKEY key, int depth, int& keys)
{
    if (depth > MaxDepth || ++keys > MaxKeys)
        return;
    Platform::VRegKeyInfo info;
    double sum = Platform::RegQueryInfoKey(key, info) + info.SubKeyCount + info.ValueCount;
    std::wstring name;
    std::vector<uint8_t> data;
    for (uint32_t i = 0; Platform::RegEnumValue(key, i, name) == Platform::ERROR_SUCCESS; ++i)
    {
        uint32_t type = 0;
        uint32_t size = 0;
        if (Platform::RegQueryValue(key, name, &type, nullptr, &size) != Platform::ERROR_SUCCESS)
            continue;
        data.assign(size, 0);
        sum += Platform::RegQueryValue(key, name, &type, data.data(), &size) + type + size;
    }
    for (uint32_t i = 0; Platform::RegEnumKey(key, i, name) == Platform::ERROR_SUCCESS; ++i)
    {
        Platform::HKEY child = 0;
        if (Platform::RegOpenKey(key, name, Platform::KEY_READ, child) != Platform::ERROR_SUCCESS)
            continue;
        Walk(child, depth + 1, keys);
        Platform::RegCloseKey(child);
    }
    Sink = Sink + sum;
}

void Registry(const uint8_t* data, size_t size)
{
    static const std::string folder = []
    {
        const std::string path = Ostrolux::Fuzz::WorkFolder() + "/registry";
        ::mkdir(path.c_str(), 0700);
        Platform::SetRegistryDiagnostics([](const std::string&) {});
        return path;
    }();
    Ostrolux::Fuzz::WriteFile(folder + "/HKEY_CURRENT_USER.reg", data, size);
    // Naming the folder again drops what was read, so the file is read afresh.
    Platform::SetRegistryFolder(folder);
    Platform::HKEY root = 0;
    if (Platform::RegOpenKey(Platform::HKEY_CURRENT_USER, L"", Platform::KEY_READ, root) !=
        Platform::ERROR_SUCCESS)
        return;
    int keys = 0;
    Walk(root, 0, keys);
    Platform::RegCloseKey(root);
}

void VersionBlock(const uint8_t* data, size_t size)
{
    const std::string_view block(reinterpret_cast<const char*>(data), size);
    double sum = 0;
    for (const std::u16string_view path :
         {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904b0\\ProductName",
          u"\\StringFileInfo\\040904B0\\FileVersion", u"\\StringFileInfo\\040904b0\\CompanyName",
          u"\\StringFileInfo\\040904b0", u"\\StringFileInfo"})
    {
        if (const auto value = Platform::QueryVersionValue(block, path))
        {
            if (value->Offset > size || value->Size > size - value->Offset)
                Ostrolux::Fuzz::Fail("a version value lies outside the block");
            sum += static_cast<double>(value->Offset + value->Size) + value->IsText;
        }
    }
    const std::string path = Ostrolux::WideToUtf8(Ostrolux::Fuzz::WriteInput("program", data, size));
    if (const auto section = Platform::ReadVersionBlock(path))
        sum += static_cast<double>(section->size());
    Sink = Sink + sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (Target == "registry")
        Registry(data, size);
    else if (Target == "versionblock")
        VersionBlock(data, size);
    else
        Ostrolux::Fuzz::Fail("no settings target " + std::string(Target));
    return 0;
}
