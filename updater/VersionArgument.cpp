/*
 * Names the product from its version argument by looking for each product's key; the Quorvane key
 * is tested first, so it wins when both appear.
 */
#include "updater/VersionArgument.h"

#include "updater/Strings.h"

namespace
{

const wchar_t QuorvaneVersionKey[] = L"QvVersion:";
const wchar_t OstroluxVersionKey[] = L"OXVersion:";

} // namespace

std::wstring ProductNameFromVersionArgument(const std::wstring& versionArgument)
{
    if (Contains(versionArgument, QuorvaneVersionKey))
        return L"Quorvane";
    if (Contains(versionArgument, OstroluxVersionKey))
        return L"Ostrolux";
    return std::wstring();
}
