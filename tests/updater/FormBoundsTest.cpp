// The window placement store: centring without stored values, stored bounds, windows kept reachable,
// and a save that removes the older format's values.
#include "updater/FormBounds.h"

#include "platform/RegistryStore.h"
#include "tests/support/TempFolder.h"

#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Ostrolux::VRegKey;

// Points the registry store at a temporary folder for its lifetime.
struct VScopedRegistry
{
    // Folder is a member, so it is constructed before this body runs and PathOf can be used here.
    // The destructor points the store back at "".
    VScopedRegistry() { Platform::SetRegistryFolder(Folder.PathOf("registry")); }
    ~VScopedRegistry() { Platform::SetRegistryFolder(""); }
    Ostrolux::Test::VTempFolder Folder;
};

// Registry is declared before Key, so the key is created inside the temporary store and destroyed
// before the store is reset.
class FormBounds : public ::testing::Test
{
protected:
    // Stores the values (name, value) in "<key>\UpdateForm".
    void Store(const std::vector<std::pair<std::wstring, int>>& values)
    {
        // Opens "UpdateForm" under the fixture's key, creating it if absent, and writes each pair
        // as an integer value.
        VRegKey sub(Key.Key, L"UpdateForm", VRegKey::ModeCreate);
        for (const auto& [name, value] : values)
            sub.Write(name, value);
    }

    VScopedRegistry Registry;
    VRegKey Key{Ostrolux::HKEY_CURRENT_USER, L"Software\\Quorvane Software\\Kestrune", VRegKey::ModeCreate};
};

TEST_F(FormBounds, RestoreFromStoredValues)
{
    struct VCase
    {
        const char* What;
        std::vector<std::pair<std::wstring, int>> Stored;
        bool Sized;
        // Holds left, top, width and height. Stored Left 100, Right 700, Top 50, Bottom 600 give
        // 600 x 550. With nothing stored, centring gives (1280-514)/2 = 383 and (1024-479)/2 =
        // 272.5, which is expected as 273.
        VFormBounds Expected; // for a 514 x 479 window on a 1280 x 1024 screen
    };
    // The cases show that a window too far right or down is pulled back to 50 pixels from the edge
    // (1280-50 = 1230, 1024-50 = 974). One too far left keeps 50 pixels visible (-400 + 450 = 50),
    // and a negative top becomes 0. A Right not beyond Left, or Sized false, keeps the default
    // size.
    const VCase cases[] = {
        {"nothing stored: centred", {}, true, {383, 273, 514, 479}},
        {"position and size",
         {{L"Left", 100}, {L"Top", 50}, {L"Right", 700}, {L"Bottom", 600}},
         true,
         {100, 50, 600, 550}},
        {"position only",
         {{L"Left", 100}, {L"Top", 50}, {L"Right", 700}, {L"Bottom", 600}},
         false,
         {100, 50, 514, 479}},
        {"right not beyond left",
         {{L"Left", 100}, {L"Top", 50}, {L"Right", 100}, {L"Bottom", 40}},
         true,
         {100, 50, 514, 479}},
        {"on a monitor to the right", {{L"Left", 1500}, {L"Top", 1100}}, true, {1230, 974, 514, 479}},
        {"off the left edge", {{L"Left", -500}, {L"Top", -20}, {L"Right", -50}}, true, {-400, 0, 450, 479}},
        {"partly off the left edge", {{L"Left", -300}, {L"Top", 10}}, true, {-300, 10, 514, 479}},
    };
    for (const VCase& c : cases)
    {
        // Removes the previous case's values, so each case sees only its own.
        Key.DeleteSubKeyTree(L"UpdateForm");
        Store(c.Stored);
        EXPECT_EQ(RestoreBounds(Key, L"UpdateForm", {0, 0, 514, 479}, c.Sized, 1280, 1024), c.Expected)
            << c.What;
    }
}

TEST_F(FormBounds, ASaveRemovesTheOldFormat)
{
    std::vector<std::pair<std::wstring, int>> old;
    for (const wchar_t* name : {L"Flags", L"MaxPositionX", L"MaxPositionY", L"MinPositionX", L"MinPositionY",
                                L"NormalBottom", L"NormalLeft", L"NormalRight", L"NormalTop", L"ShowCmd"})
        old.emplace_back(name, 1);
    old.emplace_back(L"Splitter", 140);
    Store(old);

    // Right is written as left plus width, 10 + 600 = 610. The old-format names are removed, while
    // "Splitter" stays.
    SaveBounds(Key, L"UpdateForm", {10, 20, 600, 500}, true);
    VRegKey sub(Key.Key, L"UpdateForm", VRegKey::ModeOpenReadOnly);
    std::vector<std::wstring> names;
    // Lists every value name under the key, sorted below so the comparison does not depend on
    // enumeration order.
    for (uint32_t i = 0; i < sub.GetValueCount(); ++i)
        names.push_back(sub.GetValueName(static_cast<int>(i)));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Bottom", L"Left", L"Right", L"Splitter", L"Top"}));
    int right = 0;
    sub.Read(L"Right", right, 0);
    EXPECT_EQ(right, 610);

    // A window of fixed size keeps its position only.
    SaveBounds(Key, L"UpdateForm", {10, 20, 600, 500}, false);
    // The handle opened before this second save sees its result: with the size not kept, Right and
    // Bottom are gone.
    EXPECT_FALSE(sub.ValueHasData(L"Right"));
    EXPECT_FALSE(sub.ValueHasData(L"Bottom"));
}

TEST_F(FormBounds, AWindowRoundTripsThroughItsObjectName)
{
    // Bounds are stored under the widget's object name, so a second widget with the same name gets
    // the first one's position and 640 x 520 size, replacing its own 514 x 479.
    QWidget form;
    form.setObjectName(QStringLiteral("UpdateForm"));
    form.setMinimumSize(450, 453);
    form.setGeometry(120, 80, 640, 520);
    SaveFormBounds(&form, Key, BoundsByBorder);

    QWidget other;
    other.setObjectName(QStringLiteral("UpdateForm"));
    other.setMinimumSize(450, 453);
    other.resize(514, 479);
    RestoreFormBounds(&other, Key, BoundsByBorder);
    EXPECT_EQ(other.pos(), form.pos());
    EXPECT_EQ(other.size(), QSize(640, 520));
}

} // namespace
