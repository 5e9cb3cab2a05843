// The program's help file: which file is used, its version, and the topics and warning boxes of
// ShowHelpTopic and OpenHelpLink.
#include "toolkit/help/HelpFile.h"

#include "foundation/text/Encoding.h"
#include "tests/support/ChmFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "toolkit/help/HelpWindow.h"
#include "toolkit/help/HtmlHelp.h"

#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{

namespace
{

using Test::MakeChmFile;
using Test::MakeHelpTopicsFixture;
using Test::VChmFixture;
using Test::VPlainMessageBoxRecorder;
using Test::VTempFolder;

using VVersionBytes = std::optional<std::array<uint8_t, 3>>;

// The warning that ShowHelpTopic and OpenHelpLink both give when the file loads but the requested
// topic is absent.
const std::wstring TopicMissing =
    L"The topic in the compiled help file requested by the program doesn't exist. Are "
    L"you using the correct CHM file?";

// The intro text becomes the introduction topic's content, so a test can tell from the shown
// window which file was loaded.
std::string HelpFileBytes(const std::string& introText, VVersionBytes versionBytes = std::nullopt)
{
    VChmFixture fixture = MakeHelpTopicsFixture(introText);
    fixture.VersionBytes = versionBytes;
    return MakeChmFile(fixture);
}

class HelpFile : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    // Clearing the help folder keeps a temporary folder from one test from becoming the search
    // location of the next.
    void TearDown() override
    {
        Reset();
        SetHelpFolder(L"");
    }

    // Called both before and after each test, so a file loaded or state kept by one test cannot
    // change what the next one loads.
    static void Reset()
    {
        Detail::ResetHelpFileState();
        UnloadHtmlHelp();
    }

    // The text of the help window, empty when none shows.
    static QString Shown()
    {
        const THelpWindow* window = GetHtmlHelpWindow();
        return window != nullptr && window->isVisible() ? window->toPlainText() : QString();
    }

    VTempFolder Folder;
    // Records each message box with its text, caption, flags and owner instead of showing it.
    VPlainMessageBoxRecorder Boxes;
};

} // namespace

TEST_F(HelpFile, FindHelpFileTakesTheHighestVersion)
{
    struct VFile
    {
        const char* name;
        VVersionBytes versionBytes;
    };
    struct Case
    {
        const char* name;
        std::vector<VFile> files;
        const char* expected;
    };
    const Case cases[] = {
        {"plain file only", {{"Ostrolux.chm", {}}}, "Ostrolux.chm"},
        {"versioned name beats the plain one",
         {{"Ostrolux.chm", {}}, {"Ostrolux_5.1.chm", {}}},
         "Ostrolux_5.1.chm"},
        {"QA name with the higher version",
         {{"Ostrolux_QA_6.0.0.1.chm", {}}, {"Ostrolux_5.9.chm", {}}},
         "Ostrolux_QA_6.0.0.1.chm"},
        {"version bytes beat the name",
         {{"Ostrolux_9.0.chm", std::array<uint8_t, 3>{2, 4, 1}}, {"Ostrolux_3.0.chm", {}}},
         "Ostrolux_3.0.chm"},
        {"version bytes of the plain file",
         {{"Ostrolux.chm", std::array<uint8_t, 3>{2, 4, 1}}, {"Ostrolux_2.4.chm", {}}},
         "Ostrolux.chm"},
        {"a name without a version counts 0",
         {{"Ostrolux.chm", {}}, {"Ostrolux_beta.chm", {}}},
         "Ostrolux.chm"},
        {"other files are not candidates", {{"Ostrolux_5.1.txt", {}}, {"Kestrune.chm", {}}}, "Ostrolux.chm"},
        {"no help file", {}, "Ostrolux.chm"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VTempFolder folder;
        for (const VFile& file : c.files)
            folder.WriteFile(file.name, HelpFileBytes(file.name, file.versionBytes));
        EXPECT_EQ(FindHelpFile(Utf8ToWide(folder.Path())), folder.WidePathOf(c.expected));
        // Through the help folder, with or without the trailing '/'.
        SetHelpFolder(Utf8ToWide(folder.Path() + "/"));
        EXPECT_EQ(FindHelpFile(), folder.WidePathOf(c.expected));
    }
}

TEST_F(HelpFile, VersionComesFromTheHeaderBytesOrTheName)
{
    struct Case
    {
        std::string bytes;
        std::wstring version;
    };
    // Thirty-two zero bytes with FF 02 04 01 at offset 16; the three bytes after 0xFF read as
    // "2.4.1".
    std::string marked(32, '\0');
    marked.replace(16, 4, "\xFF\x02\x04\x01");
    std::string large = marked;
    // The explicit length of 3 is needed because the literal contains "\x00", which would end it
    // as a C string.
    large.replace(17, 3, "\xFF\x00\x0A", 3);
    const Case cases[] = {
        {marked, L"2.4.1"},
        {large, L"255.0.10"},
        {std::string(32, '\0'), L""},
        {marked.substr(0, 19), L""}, // the file ends inside the version bytes
        {"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetHelpFileVersion(Folder.WriteFile("Ostrolux_7.0.chm", c.bytes)), c.version);
    EXPECT_EQ(GetHelpFileVersion(Folder.WidePathOf("Missing.chm")), L"");

    const std::pair<std::wstring, std::wstring> names[] = {
        {L"/opt/Ostrolux_QA_6.0.0.1.chm", L"6.0.0.1"},
        {L"/opt/Ostrolux_5.9.chm", L"5.9"},
        {L"/opt/Ostrolux.chm", L"1.0.0.0"},
        {L"/opt/Ostrolux_5.9.CHM", L"1.0.0.0"},
        {L"/Ostrolux_2/help/Ostrolux.chm", L"2/help/Ostrolux"}, // the whole path is searched
    };
    for (const auto& [path, version] : names)
        EXPECT_EQ(GetHelpFileVersionFromName(path), version);
    // The file exists but is empty, so the name supplies "7.0". After the rewrite with version
    // bytes, those win.
    EXPECT_EQ(GetHelpFileVersionFromName(Folder.WidePathOf("Ostrolux_7.0.chm")), L"7.0");
    EXPECT_EQ(GetHelpFileVersionFromName(Folder.WriteFile("Ostrolux_7.0.chm", marked)), L"2.4.1");
}

TEST_F(HelpFile, ShowHelpTopicWithoutAHelpFileWarnsWithItsPath)
{
    SetHelpFolder(Utf8ToWide(Folder.Path()));
    QWidget owner;
    // Both an empty topic and a named one give the same warning when no file exists. It names the
    // plain file's path in the help folder and keeps the owner passed in.
    for (const std::wstring topic : {L"", L"/Ostrolux_Window/Introduction.htm"})
    {
        Boxes.ClearCalls();
        ShowHelpTopic(&owner, topic);
        ASSERT_EQ(Boxes.Calls().size(), 1u);
        EXPECT_EQ(Boxes.Calls()[0].Text,
                  L"The Ostrolux help file: " + Folder.WidePathOf("Ostrolux.chm") +
                      L" was not found. Please install this file and restart Ostrolux.");
        EXPECT_EQ(Boxes.Calls()[0].Caption, L"Online Help");
        EXPECT_EQ(Boxes.Calls()[0].Flags, MB_ICONWARNING);
        EXPECT_EQ(Boxes.Calls()[0].Owner, &owner);
    }
}

TEST_F(HelpFile, ShowHelpTopicShowsTheNewestFilesTopics)
{
    SetHelpFolder(Utf8ToWide(Folder.Path()));
    Folder.WriteFile("Ostrolux.chm", HelpFileBytes("The plain file"));
    Folder.WriteFile("Ostrolux_5.1.chm", HelpFileBytes("The versioned file"));

    ShowHelpTopic(nullptr, L"/Ostrolux_Window/Introduction.htm");
    EXPECT_TRUE(Shown().contains(QStringLiteral("The versioned file")));
    // An empty topic shows the default topic of the same newest file.
    ShowHelpTopic(nullptr, L"");
    EXPECT_TRUE(Shown().contains(QStringLiteral("The versioned file")));
    EXPECT_TRUE(Boxes.Calls().empty());

    ShowHelpTopic(nullptr, L"/Ostrolux_Window/Missing.htm");
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Text, TopicMissing);
    EXPECT_EQ(Boxes.Calls()[0].Caption, L"Online Help");
}

TEST_F(HelpFile, OpenHelpLinkUsesThePlainFileOnly)
{
    SetHelpFolder(Utf8ToWide(Folder.Path()));
    Folder.WriteFile("Ostrolux_5.1.chm", HelpFileBytes("The versioned file"));
    // OpenHelpLink ignores the versioned file and warns about the missing plain file. Its text
    // lacks the final period that ShowHelpTopic's has, and it has no owner.
    EXPECT_FALSE(OpenHelpLink(L"/Ostrolux_Window/Introduction.htm"));
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Text, L"The Ostrolux help file: " + Folder.WidePathOf("Ostrolux.chm") +
                                         L" was not found. Please install this file and restart Ostrolux");
    EXPECT_EQ(Boxes.Calls()[0].Caption, L"Online Help");
    EXPECT_EQ(Boxes.Calls()[0].Flags, MB_ICONWARNING);
    EXPECT_EQ(Boxes.Calls()[0].Owner, nullptr);
    EXPECT_TRUE(Shown().isEmpty());

    Boxes.ClearCalls();
    Folder.WriteFile("Ostrolux.chm", HelpFileBytes("The plain file"));
    EXPECT_TRUE(OpenHelpLink(L"/Ostrolux_Window/Introduction.htm"));
    EXPECT_TRUE(Shown().contains(QStringLiteral("The plain file")));
    EXPECT_FALSE(OpenHelpLink(L"/Ostrolux_Window/Missing.htm"));
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Calls()[0].Text, TopicMissing);
}

TEST_F(HelpFile, EachCallerLoadsUntilItsLoadSucceeds)
{
    SetHelpFolder(Utf8ToWide(Folder.Path()));
    Folder.WriteFile("Ostrolux.chm", HelpFileBytes("The plain file"));
    std::vector<std::wstring> loads;
    bool fail = true;
    // The replacement loader records each file it is asked for. While fail is set, it loads the
    // empty path instead, which makes the load fail.
    Detail::SetHelpLoadFunction(
        [&](QWidget* owner, const wchar_t* file, const wchar_t* title)
        {
            loads.emplace_back(file);
            return fail ? LoadHtmlHelp(owner, L"", title) : LoadHtmlHelp(owner, file, title);
        });

    ShowHelpTopic(nullptr, L"/Ostrolux_Window/Introduction.htm");
    EXPECT_FALSE(OpenHelpLink(L"/Ostrolux_Window/Introduction.htm"));
    ASSERT_EQ(Boxes.Calls().size(), 2u);
    // The second box comes from OpenHelpLink's failed load; its path part is empty.
    EXPECT_EQ(Boxes.Calls()[1].Text,
              L"The Ostrolux help file:  was not found. Please install this file and restart "
              L"Ostrolux.");

    fail = false;
    ShowHelpTopic(nullptr, L"/Ostrolux_Window/Introduction.htm");
    EXPECT_TRUE(OpenHelpLink(L"/Ostrolux_Window/Introduction.htm"));
    ShowHelpTopic(nullptr, L"/Ostrolux_Window/Introduction.htm");
    EXPECT_TRUE(OpenHelpLink(L"/Ostrolux_Window/Introduction.htm"));
    // Two failed loads, one successful load for each caller, then none.
    EXPECT_EQ(loads.size(), 4u);
    EXPECT_EQ(Boxes.Calls().size(), 2u);
    EXPECT_TRUE(Shown().contains(QStringLiteral("The plain file")));
}

} // namespace Ostrolux
