// A reader family's fuzz target (OSTROLUX_FUZZ_TARGET names it in tests/fuzz/FuzzTargets.cpp): each
// input is written under the family's names, beside its fixed files, and read as a scan reads it.

#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

namespace
{

const Ostrolux::Fuzz::VReaderFamily& Family()
{
    static const Ostrolux::Fuzz::VReaderFamily* family = []
    {
        const Ostrolux::Fuzz::VReaderFamily* found = Ostrolux::Fuzz::FindReaderFamily(OSTROLUX_FUZZ_TARGET);
        if (!found)
            Ostrolux::Fuzz::Fail("no reader family " + std::string(OSTROLUX_FUZZ_TARGET));
        for (const Ostrolux::Fuzz::VFixedFile& fixed : found->FixedFiles)
        {
            const std::string bytes = fixed.Bytes();
            Ostrolux::Fuzz::WriteInput(fixed.Name, reinterpret_cast<const uint8_t*>(bytes.data()),
                                       bytes.size());
        }
        return found;
    }();
    return *family;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Ostrolux::Fuzz::VReaderFamily& family = Family();
    for (const std::string_view name : family.InputNames)
        Ostrolux::Fuzz::WriteInput(name, data, size);
    for (const std::string_view name : family.ReadNames)
        Ostrolux::Fuzz::ReadAsScan(Ostrolux::Fuzz::InputPath(name));
    return 0;
}
