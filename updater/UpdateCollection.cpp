/*
 * Sends one update request and turns its reply into update items, then answers questions about
 * those items. RequestUpdates stores the completion handler and the product list. It then either
 * ends the check at once or starts a download, whose completion runs OnReplyDownloaded. That reads
 * the reply through ReadReply and ParseManifest before calling the handler. Each reply resets the
 * items, messages and state first, so they describe the latest reply. SortForProduct and the free
 * functions at the end only reorder or read Items afterwards.
 */
#include "updater/UpdateCollection.h"

#include "toolkit/net/UpdateMessages.h"
#include "updater/AsyncDownload.h"
#include "updater/InstallFiles.h"
#include "updater/Strings.h"
#include "updater/Utilities.h"

#include <algorithm>
#include <utility>

namespace
{

const wchar_t SectionStart[] = L"Folder:";
// Length of SectionStart without its terminator; ParseManifest searches past it so the marker at
// the current start is not found again.
const size_t SectionStartLength = 7;

// The failure markers of a reply, in the order their messages are kept.
const wchar_t* const FailureMarkers[] = {L"Website suspended", L"404 Not Found"};

// The installed version of the product as the request names it: -1 when it is not installed.
std::wstring RequestVersion(const VInstalledProducts& products, const wchar_t* product)
{
    const VInstallationFolder* installation = products.FindInstallation(product, 2);
    // Five version components at most are printed, as for the updater's own version in the same
    // query.
    return installation != nullptr ? installation->GetMainVersion().ToString(5) : L"-1";
}

// The catalogue program's kinds; every other code (the updater's own included) is the main
// product's.
bool IsCatalogueKind(int type)
{
    return type == Ostrolux::UpdateTypeOstroluxUpdate || type == Ostrolux::UpdateTypeOstroluxHelpFile ||
           type == Ostrolux::UpdateTypeOstroluxNewVersion;
}

} // namespace

VUpdateCollection::VUpdateCollection() = default;

VUpdateCollection::~VUpdateCollection()
{
    // The handler is cleared before the download is destroyed, so a completion raised while the
    // download stops finds no handler to run.
    OnComplete = nullptr;
    Download.reset();
}

std::wstring GetUpdateRequestUrl(const VInstalledProducts& products)
{
    return GetServerAddress() + L"update.php?kestruneversion=" + products.UpdaterVersion.ToString(5) +
           L"&latestqvversion=" + RequestVersion(products, L"Quorvane") + L";" +
           RequestVersion(products, L"Ostrolux");
}

bool VUpdateCollection::RequestUpdates(VCompletion onComplete, std::unique_ptr<VInstalledProducts> products)
{
    // Both are stored before any early end, so GetProducts returns the list passed in even when
    // the check ends at once.
    OnComplete = std::move(onComplete);
    Products = std::move(products);
    // Ends the check without a request: it sets the state, runs the handler at once and gives
    // RequestUpdates its false result.
    const auto endAtOnce = [this](int state)
    {
        ServerState = state;
        if (OnComplete)
            OnComplete();
        return false;
    };
    if (Products == nullptr || Products->Installations.empty())
        return endAtOnce(ServerStateNoProducts);
    if (!VAsyncDownload::IsInternetAvailable())
        return endAtOnce(ServerStateNoResponse);
    // The reply arrives later through OnReplyDownloaded; the request lives as long as this member,
    // and resetting it stops the request.
    Download = std::make_unique<VAsyncDownload>(
        GetUpdateRequestUrl(*Products), [this] { OnReplyDownloaded(); }, VAsyncDownload::VProgress(), false);
    return true;
}

void VUpdateCollection::OnReplyDownloaded()
{
    ReadReply(StreamToText(Download != nullptr ? Download->Stream : nullptr));
    if (OnComplete)
        OnComplete();
}

void VUpdateCollection::ReadReply(const std::wstring& reply)
{
    Items.clear();
    ServerMessages.clear();
    ServerState = ServerStateNoError;
    // Surrounding whitespace is dropped first, so a reply of blanks alone counts as no response.
    const std::wstring text = TrimWhitespace(reply);
    if (text.empty())
    {
        ServerState = ServerStateNoResponse;
        return;
    }
    // The prefix test ignores case, so "error:" counts too; the text after the six characters,
    // unchanged, becomes the only message.
    if (text.size() >= 6 && IsEqualNoCase(Left(text, size_t{6}), L"ERROR:"))
    {
        ServerState = ServerStateServerError;
        ServerMessages.push_back(text.substr(6));
        return;
    }
    // Both markers are tested, so a reply holding both keeps two messages, in marker order.
    for (const wchar_t* marker : FailureMarkers)
    {
        if (Contains(text, marker))
        {
            ServerState = ServerStateServerError;
            ServerMessages.emplace_back(marker);
        }
    }
    // Any marker message stops the manifest from being read, even if the reply also holds item
    // sections.
    if (ServerMessages.empty())
        ParseManifest(text);
}

void VUpdateCollection::ParseManifest(const std::wstring& manifest)
{
    // Text before the first marker is ignored, and each section runs from one marker up to the
    // next or to the end. For example, "xFolder:A Folder:B" gives the sections "Folder:A " and
    // "Folder:B".
    for (size_t start = manifest.find(SectionStart); start != std::wstring::npos;)
    {
        const size_t next = manifest.find(SectionStart, start + SectionStartLength);
        auto item = std::make_unique<VUpdateInfo>(
            manifest.substr(start, next == std::wstring::npos ? std::wstring::npos : next - start),
            Products.get());
        // An item with nothing to download is dropped silently; an uninstallable one is dropped
        // too but reported by IsInstallable.
        if (item->HasDownload() && IsInstallable(*item))
            Items.push_back(std::move(item));
        start = next;
    }
}

bool VUpdateCollection::IsInstallable(const VUpdateInfo& item)
{
    // The same rule as the install's: a name that would not land below the item's folder.
    const std::wstring folder = item.InstallFolder.empty() ? std::wstring(L"/") : item.InstallFolder;
    // An item without a folder is checked against the root. The first file that escapes its folder
    // ends the check, so one item adds one message at most.
    for (const VUpdateFile& file : item.Files)
    {
        if (!ResolveInsideFolder(folder, file.FileName).empty())
            continue;
        std::wstring name = file.FileName;
        // Control characters in the server-supplied name are shown as '?', so the message stays
        // one printable line.
        for (wchar_t& c : name)
        {
            if (c < L' ')
                c = L'?';
        }
        ServerState = ServerStateServerError;
        ServerMessages.push_back(L"The update '" + item.DisplayName + L"' is not offered: its file '" + name +
                                 L"' would not be installed inside its folder.");
        return false;
    }
    return true;
}

void VUpdateCollection::SortForProduct(const std::wstring& productName)
{
    // The names must match exactly; any other name leaves both flags false, so no group exchange
    // happens and only the newest-first steps run.
    const bool ostrolux = productName == L"Ostrolux";
    const bool quorvane = productName == L"Quorvane";
    const auto isForeign = [&](const VUpdateInfo& item)
    { return (ostrolux && !IsCatalogueKind(item.Type)) || (quorvane && IsCatalogueKind(item.Type)); };
    const auto isOwn = [&](const VUpdateInfo& item)
    { return (ostrolux && IsCatalogueKind(item.Type)) || (quorvane && !IsCatalogueKind(item.Type)); };

    const size_t n = Items.size();
    for (size_t i = 0; i < n; ++i)
    {
        // An invalid item is passed over at i but stays in the vector, where exchanges and
        // insertion steps can still move it.
        if (!Items[i]->IsValid())
            continue;
        // Once a valid updater item is reached at i, the method returns and no later index is
        // processed.
        if (Items[i]->Type == Ostrolux::UpdateTypeUpdater)
            return;
        // A foreign item at i: each later own item in turn is exchanged into place i.
        if (isForeign(*Items[i]))
        {
            for (size_t j = i + 1; j < n; ++j)
            {
                if (Items[j]->IsValid() && isOwn(*Items[j]))
                    std::swap(Items[i], Items[j]);
            }
        }
        // One insertion step: newer versions move ahead within a run of one group.
        for (size_t k = i; k >= 1; --k)
        {
            // The walk goes all the way to the front without stopping early. A swap needs both
            // items in one group and the earlier one older: versions 1.0 then 2.0 at k-1 and k
            // become 2.0 then 1.0.
            VUpdateInfo& before = *Items[k - 1];
            VUpdateInfo& after = *Items[k];
            if (IsCatalogueKind(before.Type) == IsCatalogueKind(after.Type) &&
                VVersion::IsLess(before.Version, after.Version))
                std::swap(Items[k - 1], Items[k]);
        }
    }
}

std::wstring GetItemProductName(const VUpdateInfo& item)
{
    if (Contains(item.Name, L"Quorvane"))
        return L"Quorvane";
    if (Contains(item.Name, L"Ostrolux"))
        return L"Ostrolux";
    return std::wstring();
}

bool UpdateItemApplies(const VUpdateInfo& item, const std::wstring& productName, const VVersion& version)
{
    const std::wstring product = GetItemProductName(item);
    // Both versions must have components before major and minor are read. An item naming no
    // product, or another one (compared in any case), falls through to the type test below.
    if (!product.empty() && !item.Version.Components.empty() && IsEqualNoCase(product, productName) &&
        !version.Components.empty() && item.Version.GetMajor() == version.GetMajor() &&
        item.Version.GetMinor() == version.GetMinor())
        return true;
    // These three types apply whatever the caller's product or version.
    return item.Type == Ostrolux::UpdateTypeUpdater || item.Type == Ostrolux::UpdateTypeQuorvaneNewVersion ||
           item.Type == Ostrolux::UpdateTypeOstroluxNewVersion;
}

int GetUpdateStatus(const VUpdateCollection& updates, const std::wstring& productName,
                    const VVersion& version)
{
    // Starting from UpdateTypeNone, this value is returned when no item applies; any applying item
    // with a lower type replaces it.
    int status = Ostrolux::UpdateTypeNone;
    for (const std::unique_ptr<VUpdateInfo>& item : updates.GetItems())
    {
        if (UpdateItemApplies(*item, productName, version))
            status = std::min(status, item->Type);
    }
    return status;
}
