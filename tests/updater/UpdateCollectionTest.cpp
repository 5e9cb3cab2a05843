// The update check: the request's address, the reply read into a server state, messages or items,
// the checks that end at once, a request and reply on the loopback server, and the order and status
// of the items for the calling product.
#include "updater/UpdateCollection.h"

#include "foundation/system/RegKey.h"
#include "foundation/text/Encoding.h"
#include "tests/support/TestHttpServer.h"
#include "tests/updater/ProductsFixture.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "updater/AsyncDownload.h"

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::Utf8ToWide;
using Ostrolux::WideToUtf8;
using Ostrolux::Test::ListedInstallation;
using Ostrolux::Test::VProductsFixture;
using Ostrolux::Test::VTestHttpServer;

class UpdateCheck : public ::testing::Test
{
protected:
    VProductsFixture Products;
};

TEST_F(UpdateCheck, TheAddressNamesTheUpdatersAndTheProductsVersionsUnescaped)
{
    // The lambda gives a fresh updater listing for each case's own vector of installations.
    const auto updater = [] { return ListedInstallation(L"Kestrune", L"/u", 0, L"Kestrune.exe:2.3.1.45"); };
    struct VCase
    {
        const char* What;
        std::vector<VInstallationFolder> Installations;
        std::wstring Query;
    };
    const VCase cases[] = {
        {"both products",
         {updater(), ListedInstallation(L"Quorvane", L"/q", 1, L"Quorvane.exe:13.1.53.0"),
          ListedInstallation(L"Ostrolux", L"/o", 1, L"Ostrolux.exe:3.1.0.5")},
         L"kestruneversion=2.3.1.45&latestqvversion=13.1.53.0;3.1.0.5"},
        {"the main product only, the first of two that Varnolt reported",
         {updater(), ListedInstallation(L"Quorvane", L"/q0", 1, L"Quorvane.chm:13.2"),
          ListedInstallation(L"Quorvane", L"/q1", 0, L"Quorvane.exe:13.1.53.0"),
          ListedInstallation(L"Quorvane", L"/q2", 1, L"Quorvane.exe:13.2.1.0")},
         L"kestruneversion=2.3.1.45&latestqvversion=13.1.53.0;-1"},
        {"neither product", {updater()}, L"kestruneversion=2.3.1.45&latestqvversion=-1;-1"},
        {"five components and no updater version",
         {ListedInstallation(L"Ostrolux", L"/o", 1, L"Ostrolux.exe:3.1.0.5.7.9 beta")},
         L"kestruneversion=&latestqvversion=-1;3.1.0.5 (7)"},
    };
    for (const VCase& c : cases)
    {
        const auto products = VProductsFixture::NoProducts();
        products->Installations = c.Installations;
        // UpdaterVersion is set only when the first listing is the updater, so the last case
        // leaves it unset and the query shows "kestruneversion=" with nothing after it.
        if (!c.Installations.empty() && c.Installations[0].Name == L"Kestrune")
            products->UpdaterVersion = c.Installations[0].GetMainVersion();
        // The expected address is the server address with "update.php?" and the query added, with
        // no escaping of the ";", the spaces or the parentheses.
        EXPECT_EQ(GetUpdateRequestUrl(*products), GetServerAddress() + L"update.php?" + c.Query) << c.What;
    }
}

TEST_F(UpdateCheck, TheReplyIsAStateAndMessagesOrAManifest)
{
    const std::wstring manifest = L"Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:900";
    struct VCase
    {
        std::wstring Reply;
        int State;
        std::vector<std::wstring> Messages;
        size_t Items;
    };
    // Blank replies mean no response. An "error:" prefix in any case, after leading blanks, is a
    // server error whose message is the rest of the reply with trailing blanks trimmed and its
    // leading space kept. "Eror:" is no error, so the manifest after it is still read. Tags split
    // HTML into messages, and "404 Not Found" as the first line stops the manifest, while the
    // lower-case form does not. A byte-order mark hides "ERROR:", but "Website suspended" behind
    // it is still caught.
    const VCase cases[] = {
        {L"", ServerStateNoResponse, {}, 0},
        {L" \r\n\t\r\n ", ServerStateNoResponse, {}, 0},
        {L"error: x", ServerStateServerError, {L" x"}, 0},
        {L"\r\n  ERROR: x\r\ny \r\n", ServerStateServerError, {L" x\r\ny"}, 0},
        {L"ERROR:", ServerStateServerError, {L""}, 0},
        {L"Eror:" + manifest, ServerStateNoError, {}, 1},
        {L"<p>404 Not Found</p> Website suspended",
         ServerStateServerError,
         {L"Website suspended", L"404 Not Found"},
         0},
        {L"404 Not Found\n" + manifest, ServerStateServerError, {L"404 Not Found"}, 0},
        {L"404 not found", ServerStateNoError, {}, 0},
        {L"\uFEFFERROR: x", ServerStateNoError, {}, 0},
        {L"\uFEFF" + manifest, ServerStateNoError, {}, 1},
        {L"\uFEFFERROR: Website suspended", ServerStateServerError, {L"Website suspended"}, 0},
        {L"no sections", ServerStateNoError, {}, 0},
    };
    for (const VCase& c : cases)
    {
        VUpdateCollection updates;
        VProductsFixture::HandOver(updates, VProductsFixture::MakeProducts());
        updates.ReadReply(c.Reply);
        EXPECT_EQ(updates.GetServerState(), c.State) << WideToUtf8(c.Reply);
        // HasError holds for every state except ServerStateNoError, and HasItems for any item
        // count above zero.
        EXPECT_EQ(updates.HasError(), c.State != ServerStateNoError);
        EXPECT_EQ(updates.ServerMessages, c.Messages) << WideToUtf8(c.Reply);
        EXPECT_EQ(updates.GetItems().size(), c.Items) << WideToUtf8(c.Reply);
        EXPECT_EQ(updates.HasItems(), c.Items != 0);
    }
}

TEST_F(UpdateCheck, ASecondReplyReplacesTheItemsOfTheFirst)
{
    VUpdateCollection updates;
    VProductsFixture::HandOver(updates, VProductsFixture::MakeProducts());
    updates.ReadReply(L"Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:900\n"
                      L"Folder:x:Ostrolux/3.2/Setup\nFile:OstroluxSetup.exe:3.2.0.1:750");
    ASSERT_EQ(updates.GetItems().size(), 2u);
    updates.ReadReply(L"Folder:x:Quorvane/13.2/Setup\nFile:QuorvaneSetup.exe:13.2.0.1:800");
    // The second reply clears the first reply's two items instead of appending to them.
    ASSERT_EQ(updates.GetItems().size(), 1u);
    // The item's name comes from its folder path: "Quorvane/13.2/Setup" gives "Quorvane Setup".
    EXPECT_EQ(updates.GetItems()[0]->Name, L"Quorvane Setup");
}

TEST_F(UpdateCheck, AnItemNamingAFileOutsideItsFolderIsNotOffered)
{
    const std::wstring good = L"Folder:x:Ostrolux/3.2/Setup\nFile:OstroluxSetup.exe:3.2.0.1:750\n";
    // The names climb out with either kind of slash, start at a root, or carry an embedded NUL;
    // the NUL one is built with an explicit length of 3 because a plain literal would end at the
    // NUL.
    const std::wstring names[] = {L"../evil.so",     L"/etc/evil.so", L"sub/../../evil.so",    L"..\\evil.so",
                                  L"sub\\..\\..\\x", L"\\evil.so",    std::wstring(L"a\0b", 3)};
    for (const std::wstring& name : names)
    {
        SCOPED_TRACE(WideToUtf8(name));
        VUpdateCollection updates;
        VProductsFixture::HandOver(updates, VProductsFixture::MakeProducts());
        // The bad file sits in the updater's folder, so the whole updater item is dropped while
        // the earlier Ostrolux item is kept.
        updates.ReadReply(good + L"Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:900\nFile:" + name +
                          L":2.4.0.7:10\n");
        ASSERT_EQ(updates.GetItems().size(), 1u);
        EXPECT_EQ(updates.GetItems()[0]->Name, L"Ostrolux Setup");
        // Dropping an item turns the state into a server error with one message that names the
        // dropped item by its display name.
        EXPECT_EQ(updates.GetServerState(), ServerStateServerError);
        ASSERT_EQ(updates.ServerMessages.size(), 1u);
        EXPECT_NE(updates.ServerMessages[0].find(L"'Quorvane Software Updater' is not offered"),
                  std::wstring::npos)
            << WideToUtf8(updates.ServerMessages[0]);
    }
    // A sub-folder is fine.
    VUpdateCollection updates;
    VProductsFixture::HandOver(updates, VProductsFixture::MakeProducts());
    updates.ReadReply(L"Folder:x:Kestrune/2.4\nFile:Kestrune.exe:2.4.0.7:900\nFile:sub/lib.so:2.4.0.7:10\n");
    EXPECT_EQ(updates.GetItems().size(), 1u);
    EXPECT_EQ(updates.GetServerState(), ServerStateNoError);
}

TEST_F(UpdateCheck, WithoutProductsOrNetworkTheCheckEndsAtOnce)
{
    struct VCase
    {
        bool Products;
        bool Network;
        int State;
    };
    // Without products the state is NoProducts even when the network is up. With products but no
    // network it is NoResponse. In each case nothing is sent, and the handler runs once before
    // RequestUpdates returns.
    const VCase cases[] = {
        {false, false, ServerStateNoProducts},
        {false, true, ServerStateNoProducts},
        {true, false, ServerStateNoResponse},
    };
    for (const VCase& c : cases)
    {
        const Platform::VNetworkProbe before = Platform::SetNetworkProbe([&] { return c.Network; });
        VUpdateCollection updates;
        int calls = 0;
        const bool sent = updates.RequestUpdates(
            [&] { ++calls; }, c.Products ? VProductsFixture::MakeProducts() : VProductsFixture::NoProducts());
        // The probe is restored before any expectation, so that the ASSERT_NE below, which ends
        // the test early, can never leave the replaced probe in place.
        Platform::SetNetworkProbe(before);
        EXPECT_FALSE(sent);
        EXPECT_EQ(calls, 1) << c.Products << c.Network;
        EXPECT_EQ(updates.GetServerState(), c.State) << c.Products << c.Network;
        EXPECT_FALSE(updates.HasItems());
        // The products are kept even when the check ends without a request, empty when none were
        // given.
        ASSERT_NE(updates.GetProducts(), nullptr);
        EXPECT_EQ(updates.GetProducts()->Installations.empty(), !c.Products);
    }
}

class UpdateCheckOnLoopback : public UpdateCheck
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.IsRunning()) << Server.Error();
        // The registry points the updater at the loopback server through UseCustomServer and
        // Server. ForgetServerAddress then drops the address already worked out, so the next
        // request reads these values.
        Ostrolux::VRegKey key(Ostrolux::HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Kestrune",
                              Ostrolux::VRegKey::ModeCreate);
        key.Write(L"UseCustomServer", uint32_t{1});
        key.Write(L"Server", Server.WideUrl("/"));
        ForgetServerAddress();
        // The probe reports the network as up, so RequestUpdates really sends its request.
        NetworkBefore = Platform::SetNetworkProbe([] { return true; });
    }
    void TearDown() override { Platform::SetNetworkProbe(NetworkBefore); }

    VTestHttpServer Server;
    Ostrolux::VSynchronizationContextHost Host;
    Platform::VNetworkProbe NetworkBefore;
};

// The body uses Windows line ends, and the name "Kestrune é.exe" is sent as UTF-8.
TEST_F(UpdateCheckOnLoopback, TheServerAnswersTheRequestWithAManifest)
{
    // A UTF-8 body with a byte-order mark and a name that is not ASCII.
    Server.SetUpdateReply("\xEF\xBB\xBF"
                          "Folder:x:Kestrune/2.4\r\nFile:Kestrune \xC3\xA9.exe:2.4.0.7:900\r\n"
                          "Folder:x:Quorvane/13.1/Full/win64\r\nFile:Quorvane.exe:13.1.60.0:5000\r\n");
    VUpdateCollection updates;
    int calls = 0;
    ASSERT_TRUE(updates.RequestUpdates([&] { ++calls; }, VProductsFixture::MakeProducts()));
    // The handler never runs inside RequestUpdates; it runs later, while events are pumped.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 30000));
    // The extra 20 ms pumps events once more, so a second call of the handler would be counted.
    QTest::qWait(20);
    EXPECT_EQ(calls, 1);

    EXPECT_EQ(
        Server.RequestPaths(),
        std::vector<std::string>{"/update.php?kestruneversion=2.3.1.45&latestqvversion=13.1.53.0;3.1.0.5"});
    EXPECT_EQ(updates.GetServerState(), ServerStateNoError);
    ASSERT_EQ(updates.GetItems().size(), 2u);
    EXPECT_EQ(updates.GetItems()[0]->Type, 0);
    ASSERT_EQ(updates.GetItems()[0]->Files.size(), 1u);
    // The file's address is the server base, the folder path from the reply, a slash and the file
    // name, with the UTF-8 é read as U+00E9.
    EXPECT_EQ(updates.GetItems()[0]->Files[0].Url, Server.WideUrl("/Kestrune/2.4/") + L"Kestrune \u00E9.exe");
    // The updater item has type 0 and the Quorvane Full/win64 item has type 2.
    EXPECT_EQ(updates.GetItems()[1]->Type, 2);
}

TEST_F(UpdateCheckOnLoopback, DestroyingTheCheckStopsTheRequestWithoutCallingTheHandler)
{
    Server.SetUpdateReplyNeverEnding();
    int calls = 0;
    {
        VUpdateCollection updates;
        ASSERT_TRUE(updates.RequestUpdates([&] { ++calls; }, VProductsFixture::MakeProducts()));
        // The collection is destroyed only after the server has the request and 100 ms have
        // passed, so the request is surely in flight. The 50 ms after the scope gives any queued
        // call of the handler a chance to run.
        ASSERT_TRUE(Server.WaitForRequests(1, 10000));
        QTest::qWait(100);
    }
    QTest::qWait(50);
    EXPECT_EQ(calls, 0);
}

// ---- Order and status

struct VItemSpec
{
    int Type;
    const wchar_t* Name;
    const wchar_t* Version;
    // TotalSize defaults to 1 so that only specs that give -1 count as malformed.
    int64_t TotalSize = 1; // -1: malformed
};

void Fill(VUpdateCollection& updates, const std::vector<VItemSpec>& specs)
{
    for (const VItemSpec& spec : specs)
    {
        // Items are built directly rather than through ReadReply, and GetItems() is written
        // through, so the collection holds exactly the listed items in order.
        auto item = std::make_unique<VUpdateInfo>(L"", nullptr);
        item->Type = spec.Type;
        item->Name = spec.Name;
        item->Version = VVersion(spec.Version);
        item->TotalSize = spec.TotalSize;
        updates.GetItems().push_back(std::move(item));
    }
}

// "type:version" of each item, in order.
std::string Order(const VUpdateCollection& updates)
{
    std::string text;
    for (const auto& item : updates.GetItems())
    {
        if (!text.empty())
            text += ' ';
        // Versions are printed with up to five components, so a case reads like "6:3.2 6:3.1
        // 2:13.1".
        text += std::to_string(item->Type) + ":" + WideToUtf8(item->Version.ToString(5));
    }
    return text;
}

TEST(UpdateOrder, TheCallingProductsItemsComeFirstNewestFirst)
{
    struct VCase
    {
        const wchar_t* Product;
        std::vector<VItemSpec> Items;
        const char* Expected;
    };
    // In the expected orders the product's items move to the front, newest first, and the rest
    // follow newest first within each product. In the third case, for instance, Quorvane 13.1 and
    // 13.0 lead and are followed by 8:3.2 and then 6:3.1.
    const VCase cases[] = {
        {L"Ostrolux", {}, ""},
        {L"Ostrolux",
         {{2, L"Quorvane", L"13.1"}, {6, L"Ostrolux", L"3.1"}, {6, L"Ostrolux", L"3.2"}},
         "6:3.2 6:3.1 2:13.1"},
        {L"Quorvane",
         {{6, L"Ostrolux", L"3.1"},
          {2, L"Quorvane", L"13.0"},
          {8, L"Ostrolux Setup", L"3.2"},
          {2, L"Quorvane", L"13.1"}},
         "2:13.1 2:13.0 8:3.2 6:3.1"},
        // No product: only runs of one group are ordered.
        {L"",
         {{2, L"Quorvane", L"13.0"}, {6, L"Ostrolux", L"3.1"}, {2, L"Quorvane", L"13.1"}},
         "2:13.0 6:3.1 2:13.1"},
        {L"",
         {{2, L"Quorvane", L"13.0"}, {3, L"Quorvane", L"13.1"}, {6, L"Ostrolux", L"3.1"}},
         "3:13.1 2:13.0 6:3.1"},
        // The names compare exactly.
        {L"ostrolux", {{2, L"Quorvane", L"13.1"}, {6, L"Ostrolux", L"3.1"}}, "2:13.1 6:3.1"},
        // An updater item ends the ordering, at the front or further down.
        {L"Ostrolux",
         {{0, L"Kestrune", L"2.4"}, {2, L"Quorvane", L"13.1"}, {6, L"Ostrolux", L"3.1"}},
         "0:2.4 2:13.1 6:3.1"},
        {L"Ostrolux",
         {{6, L"Ostrolux", L"3.1"},
          {0, L"Kestrune", L"2.4"},
          {2, L"Quorvane", L"13.1"},
          {6, L"Ostrolux", L"3.2"}},
         "6:3.1 0:2.4 2:13.1 6:3.2"},
        // A malformed item is no starting point but moves with its neighbours.
        {L"Ostrolux", {{2, L"Quorvane", L"13.1", -1}, {6, L"Ostrolux", L"3.1"}}, "2:13.1 6:3.1"},
        {L"", {{6, L"Ostrolux", L"3.1", -1}, {6, L"Ostrolux", L"3.2"}}, "6:3.2 6:3.1"},
    };
    for (const VCase& c : cases)
    {
        VUpdateCollection updates;
        Fill(updates, c.Items);
        updates.SortForProduct(c.Product);
        EXPECT_EQ(Order(updates), c.Expected) << WideToUtf8(c.Product) << " " << c.Items.size();
    }
}

TEST(UpdateOrder, TheStatusIsTheSmallestKindThatApplies)
{
    struct VCase
    {
        std::vector<VItemSpec> Items;
        const wchar_t* Product;
        const wchar_t* Version;
        int Status;
    };
    const VCase cases[] = {
        {{}, L"Ostrolux", L"3.1.0.5", 9},
        {{{0, L"Kestrune", L"2.4"}}, L"", L"", 0},
        {{{2, L"Quorvane", L"13.1.60.0"}}, L"Quorvane", L"13.1.53.0", 2},
        {{{2, L"Quorvane", L"13.1.60.0"}}, L"Quorvane", L"13.0.40.0", 9},
        {{{2, L"Quorvane", L"13.1.60.0"}}, L"QUORVANE", L"13.1", 2},
        {{{2, L"Quorvane", L"13.1.60.0"}}, L"Ostrolux", L"13.1.53.0", 9},
        {{{4, L"Quorvane Setup", L"13.2"}, {2, L"Quorvane", L"13.1.60.0"}}, L"Quorvane", L"13.1.53.0", 2},
        {{{4, L"Quorvane Setup", L"13.2"}, {2, L"Quorvane", L"13.1.60.0"}}, L"Quorvane", L"13.0.40.0", 4},
        {{{2, L"quorvane", L"13.1.60.0"}}, L"Quorvane", L"13.1.53.0", 9},
        {{{8, L"Ostrolux Setup", L"3.2"}, {6, L"Ostrolux", L"3.1.0.9"}}, L"Ostrolux", L"3.1.0.5", 6},
        {{{8, L"Ostrolux Setup", L"3.2"}, {6, L"Ostrolux", L"3.1.0.9"}}, L"Quorvane", L"3.1.0.5", 8},
        {{{6, L"Ostrolux", L"3.1.0.9"}, {0, L"Kestrune", L"2.4"}}, L"Ostrolux", L"3.1.0.5", 0},
        {{{7, L"Ostrolux", L"3.1.0.9"}}, L"Ostrolux", L"", 9},
        {{{7, L"Ostrolux", L""}}, L"Ostrolux", L"3.1", 9},
        // Missing minor components agree with each other, not with a present one.
        {{{6, L"Ostrolux", L"3"}}, L"Ostrolux", L"3", 6},
        {{{6, L"Ostrolux", L"3"}}, L"Ostrolux", L"3.1", 9},
        {{{9, L"Ostrolux", L"3.1"}}, L"Ostrolux", L"3.1", 9},
    };
    for (const VCase& c : cases)
    {
        VUpdateCollection updates;
        Fill(updates, c.Items);
        EXPECT_EQ(GetUpdateStatus(updates, c.Product, VVersion(c.Version)), c.Status)
            << WideToUtf8(c.Product) << " " << WideToUtf8(c.Version) << " " << Order(updates);
    }
}

} // namespace
