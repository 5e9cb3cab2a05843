#pragma once

// One update check against the update server: the request, whose query names the updater's own
// version and the installed versions of the two products,
//
//     <server address>update.php?kestruneversion=2.3.1.45&latestqvversion=13.1.53.0;-1
//
// (Quorvane's version, then Ostrolux's, -1 for one that is not installed), and the reply, which is
// either an error (state ServerError with the server's messages) or the manifest (UpdateInfo.h) read
// into update items. Then the two questions asked of the items: their order in the update list for
// the calling product, and the most important kind of update that applies to it.
//
// Created, used and destroyed on the UI thread, where the reply arrives. Nothing here is logged.

#include "updater/InstalledProducts.h"
#include "updater/UpdateInfo.h"
#include "updater/Version.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class VAsyncDownload;

// The outcome of a check.
enum UpdateServerState : int
{
    // Also a reply read as a manifest that yields no item, and a check still running.
    ServerStateNoError = 0,
    // No network, or an empty reply.
    ServerStateNoResponse = 1,
    // The reply begins with "ERROR:" (any case) or holds "Website suspended" or "404 Not Found"; also
    // a manifest with an item that names a file outside its folder (the other items are kept).
    ServerStateServerError = 2,
    // No installation at all (Varnolt missing, or it listed nothing).
    ServerStateNoProducts = 4,
};

class VUpdateCollection
{
public:
    using VCompletion = std::function<void()>;

    VUpdateCollection();
    // Forgets the completion handler, then stops a running request; no handler runs once destruction
    // has begun.
    virtual ~VUpdateCollection();
    VUpdateCollection(const VUpdateCollection&) = delete;
    VUpdateCollection& operator=(const VUpdateCollection&) = delete;

    // Takes the product list and sends the request. False when the check ended at once (no
    // installation: NoProducts, even offline; no network: NoResponse), the handler having run
    // already; true when the request was sent. Called once.
    bool RequestUpdates(VCompletion onComplete, std::unique_ptr<VInstalledProducts> products);

    // The download's completion: the reply text is read (ReadReply) and the handler called.
    void OnReplyDownloaded();
    // Reads a reply (decoded text) into the state, the messages or the items. What an earlier reply
    // left (items, messages, state) is dropped first.
    void ReadReply(const std::wstring& reply);
    // Appends the items of the manifest that have something to download. An item that names a file
    // the install would refuse (one that does not land below the item's folder: ResolveInsideFolder)
    // is left out and reported among the server's messages, with the state ServerError.
    void ParseManifest(const std::wstring& manifest);

    // Orders the items for the calling product ("Ostrolux", "Quorvane", or another name): the
    // product's own kinds first, each group newest first; an updater item ends the ordering.
    void SortForProduct(const std::wstring& productName);

    std::vector<std::unique_ptr<VUpdateInfo>>& GetItems() { return Items; }
    const std::vector<std::unique_ptr<VUpdateInfo>>& GetItems() const { return Items; }
    bool HasItems() const { return !Items.empty(); }
    bool HasError() const { return ServerState != ServerStateNoError; }
    int GetServerState() const { return ServerState; }
    // Null before RequestUpdates.
    const VInstalledProducts* GetProducts() const { return Products.get(); }

    // The texts the server reported with an error, in order.
    std::vector<std::wstring> ServerMessages;

private:
    // Whether the install would take every file of the item; reports the item when not.
    bool IsInstallable(const VUpdateInfo& item);

    std::unique_ptr<VInstalledProducts> Products;
    VCompletion OnComplete;
    std::unique_ptr<VAsyncDownload> Download;
    int ServerState = ServerStateNoError;
    // In manifest order until SortForProduct.
    std::vector<std::unique_ptr<VUpdateInfo>> Items;
};

// The request's address for the product list: GetServerAddress() + "update.php?kestruneversion=" +
// the updater's version + "&latestqvversion=" + Quorvane's version + ";" + Ostrolux's version (each
// version printed with five components at most, -1 for a product that is not installed; nothing
// escaped).
std::wstring GetUpdateRequestUrl(const VInstalledProducts& products);

// The product an item belongs to: "Quorvane" when its Name contains "Quorvane", else "Ostrolux" when
// it contains "Ostrolux" (exact case), else empty (the updater's own item).
std::wstring GetItemProductName(const VUpdateInfo& item);
// Whether the item is offered to the calling product of that version: an update of the product
// itself within its own major and minor version, and the updater's own update and new-version
// installers (types 0, 4 and 8) to every caller.
bool UpdateItemApplies(const VUpdateInfo& item, const std::wstring& productName, const VVersion& version);
// The smallest kind among the items that apply; 9 when none does.
int GetUpdateStatus(const VUpdateCollection& updates, const std::wstring& productName,
                    const VVersion& version);
