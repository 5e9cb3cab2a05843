// The install process's reading of the update description: what each missing or wrong frame
// reports, where the files' paths land (never outside the install folder), and the checks of the
// update's kind against its files.
#include "platform/RuntimeFolder.h"
#include "tests/updater/UpdaterFixture.h"

namespace
{

using namespace Ostrolux::Test;

class UpdateDescriptionReader : public UpdaterFixture
{
protected:
    // Hands the description over and reads it; the reported error ("" on success).
    std::wstring Read(const VDescription& description)
    {
        VDescriptionWriter writer(description);
        EXPECT_TRUE(writer.Opened);
        MakeEngine();
        // A successful read and a state other than Error must agree; the error detail is taken
        // only when the read fails.
        const bool read = Engine->ReadUpdateInfo();
        EXPECT_EQ(read, Engine->GetState() != VUpdaterState::Error);
        return read ? std::wstring() : Detail();
    }

    VDescription TwoFiles() const
    {
        // The two files' sizes of 10 and 32 add up to the total of 42 checked below.
        return Describe({{L"http://x/a", L"a.txt", 10, L""}, {L"http://x/b", L"help/manual.chm", 32, L""}});
    }

    static std::wstring Code(int code)
    {
        return L"There was an error reading the update information. " + std::to_wstring(code);
    }
};

TEST_F(UpdateDescriptionReader, AWholeDescriptionGivesTheFilesBelowTheInstallFolder)
{
    VDescription description = TwoFiles();
    // The digest is given in upper case and is expected back in lower case.
    description.Files[0].Sha256 = std::wstring(64, L'A');
    ASSERT_EQ(Read(description), L"");
    EXPECT_EQ(Engine->Title, L"Ostrolux 64-bit");
    EXPECT_EQ(Engine->InstallFolder, Root.WidePathOf("install"));
    EXPECT_EQ(Engine->ProductName, L"Ostrolux");
    EXPECT_FALSE(Engine->IsInstallOnly);
    EXPECT_FALSE(Engine->IsUpdaterUpdateOnly);
    ASSERT_EQ(Engine->Files.size(), 2u);
    EXPECT_EQ(Engine->Files[0]->Url, L"http://x/a");
    EXPECT_EQ(Engine->Files[0]->LocalPath, Root.WidePathOf("install/a.txt"));
    EXPECT_EQ(Engine->Files[0]->Sha256, std::wstring(64, L'a'));
    EXPECT_EQ(Engine->Files[1]->LocalPath, Root.WidePathOf("install/help/manual.chm"));
    EXPECT_EQ(Engine->Files[1]->SizeInBytes, 32);
    EXPECT_EQ(Engine->Files[1]->Sha256, L"");
    EXPECT_EQ(Engine->TotalBytes, 42);
    const std::wstring log = LogText();
    for (const std::wstring& line : std::vector<std::wstring>{
             L"Local file: help/manual.chm", L"Base path: " + Root.WidePathOf("install/"),
             L"Combined path: " + Root.WidePathOf("install/help/manual.chm"),
             L"Canonicalized path: " + Root.WidePathOf("install/help/manual.chm")})
        EXPECT_NE(log.find(line), std::wstring::npos) << line;
}

TEST_F(UpdateDescriptionReader, ADescriptionCutShortNamesTheFrameThatIsMissing)
{
    // Frames of a one-file description: hello, two bools, three texts, the count, four values of
    // the file, goodbye.
    const int expected[] = {2, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10, 11};
    for (size_t sent = 0; sent < std::size(expected); ++sent)
    {
        SCOPED_TRACE(sent);
        VDescription description = Describe({{L"http://x/a", L"a.txt", 10, L""}});
        description.FrameLimit = sent;
        EXPECT_EQ(Read(description), Code(expected[sent]));
        // The engine is dropped after each round so that MakeEngine starts a fresh one.
        Engine.reset();
    }
}

TEST_F(UpdateDescriptionReader, TheOpeningAndClosingWordsAreChecked)
{
    struct VCase
    {
        const wchar_t* Hello;
        std::optional<std::wstring> Goodbye;
        std::wstring Expected;
    };
    // The opening word must begin with "HELLO" in upper case, and trailing text is allowed, while
    // a leading "X" or lower case fails with 3. The closing word must begin with "GOODBYE", and a
    // wrong or missing one fails with 11.
    const VCase cases[] = {
        {L"HELLOX", L"GOODBYE", L""},    {L"XHELLO", L"GOODBYE", Code(3)},
        {L"hello", L"GOODBYE", Code(3)}, {L"HELLO", L"GOODBYE and more", L""},
        {L"HELLO", L"BYE", Code(11)},    {L"HELLO", std::nullopt, Code(11)},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Hello);
        VDescription description = TwoFiles();
        description.Hello = c.Hello;
        description.Goodbye = c.Goodbye;
        EXPECT_EQ(Read(description), c.Expected);
        Engine.reset();
    }

    // A count above the entries sent reads the closing word as an entry and fails there.
    VDescription more = TwoFiles();
    more.Count = 3;
    // With Count 3 and two entries sent, the third entry is read from the closing frame, which
    // fails as a file value with 10.
    EXPECT_EQ(Read(more), Code(10));
    Engine.reset();
    // A count of 0 or less reads no entry.
    VDescription negative = TwoFiles();
    // A negative count with no files reads no entry and goes straight to the closing word, which
    // succeeds.
    negative.Count = -1;
    negative.Files.clear();
    EXPECT_EQ(Read(negative), L"");
    EXPECT_TRUE(Engine->Files.empty());
}

TEST_F(UpdateDescriptionReader, AnEntryThatWouldLeaveTheInstallFolderFailsTheDescription)
{
    struct VCase
    {
        const wchar_t* Path;
        int64_t Size;
        const wchar_t* Digest;
        std::wstring Expected;
    };
    // Climbing out with either slash, a rooted path, a path that resolves to the folder itself and
    // an empty path all fail with 10. "a..b" only looks like a parent step and passes. A negative
    // size, a short digest and a 64-character digest holding a "g" also fail.
    const VCase cases[] = {
        {L"../x", 1, L"", Code(10)},
        {L"..\\x.dll", 1, L"", Code(10)},
        {L"/x", 1, L"", Code(10)},
        {L"sub/../../x", 1, L"", Code(10)},
        {L"sub/..", 1, L"", Code(10)},
        {L"", 1, L"", Code(10)},
        {L"a..b", 1, L"", L""},
        {L"x", 1, L"", L""},
        {L"help\\manual.chm", 1, L"", L""},
        {L"x", -1, L"", Code(10)},
        {L"x", 1, L"abc", Code(10)},
        {L"x", 1, L"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg", Code(10)},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(Read(Describe({{L"http://x/a", c.Path, c.Size, c.Digest}})), c.Expected);
        if (c.Expected.empty())
        {
            ASSERT_EQ(Engine->Files.size(), 1u);
            // rfind with position 0 returns 0 only when LocalPath starts with the install folder.
            EXPECT_EQ(Engine->Files[0]->LocalPath.rfind(Root.WidePathOf("install/"), 0), 0u);
        }
        Engine.reset();
    }

    // Sizes that add up beyond 64 bits, and an install folder that is not absolute.
    EXPECT_EQ(Read(Describe({{L"http://x/a", L"a", INT64_MAX, L""}, {L"http://x/b", L"b", 1, L""}})),
              Code(10));
    // The case above is INT64_MAX + 1, which cannot be held as a 64-bit total, so the description
    // is rejected.
    Engine.reset();
    VDescription relative = TwoFiles();
    relative.InstallFolder = L"install";
    EXPECT_EQ(Read(relative), Code(10));
}

TEST_F(UpdateDescriptionReader, TheKindOfUpdateMustFitItsFiles)
{
    const std::wstring mismatch = L"The type of update and the files required for the update do not match.";
    struct VCase
    {
        const char* Name;
        bool InstallOnly;
        bool UpdaterOnly;
        std::vector<VDescribedFile> Files;
        std::wstring Expected;
        // The records' marks (installer, updater) when the description is taken.
        std::vector<std::pair<bool, bool>> Marks;
    };
    // An install-only update needs exactly one file named as a product's installer, in any case.
    // An updater-only update needs at least one file and marks only Kestrune.exe as the updater. A
    // product update marks no file at all.
    const VCase cases[] = {
        {"installer", true, false, {{L"u", L"OstroluxSetup.exe", 5, L""}}, L"", {{true, false}}},
        {"installer in lower case",
         true,
         false,
         {{L"u", L"ostroluxsetup.exe", 5, L""}},
         L"",
         {{true, false}}},
        {"other installer", true, false, {{L"u", L"QuorvaneSetup.exe", 5, L""}}, L"", {{true, false}}},
        {"installer of another name", true, false, {{L"u", L"Setup.exe", 5, L""}}, mismatch, {}},
        {"two installers",
         true,
         false,
         {{L"u", L"OstroluxSetup.exe", 5, L""}, {L"u", L"QuorvaneSetup.exe", 5, L""}},
         mismatch,
         {}},
        {"updater",
         false,
         true,
         {{L"u", L"Kestrune.exe", 5, L""}, {L"u", L"Kestrune.chm", 5, L""}},
         L"",
         {{false, true}, {false, false}}},
        {"updater without files", false, true, {}, mismatch, {}},
        {"product", false, false, {{L"u", L"OstroluxSetup.exe", 5, L""}}, L"", {{false, false}}},
    };
    for (const VCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        VDescription description = Describe(c.Files);
        description.InstallOnly = c.InstallOnly;
        description.UpdaterOnly = c.UpdaterOnly;
        EXPECT_EQ(Read(description), c.Expected);
        if (c.Expected.empty())
        {
            ASSERT_EQ(Engine->Files.size(), c.Marks.size());
            for (size_t i = 0; i < c.Marks.size(); ++i)
            {
                EXPECT_EQ(Engine->Files[i]->IsInstallOnly, c.Marks[i].first);
                EXPECT_EQ(Engine->Files[i]->IsUpdaterUpdateOnly, c.Marks[i].second);
            }
        }
        Engine.reset();
    }
}

TEST_F(UpdateDescriptionReader, WithoutTheWindowProcessTheChannelCannotBeOpened)
{
    MakeEngine();
    EXPECT_FALSE(Engine->ReadUpdateInfo());
    std::string runtime;
    ASSERT_EQ(Platform::GetRuntimeFolder(runtime), 0);
    // With no window process listening, opening fails with code 1, last error 2, and the channel's
    // path under the runtime folder.
    EXPECT_EQ(Detail(), Code(1) + L"Last error is 2" + Ostrolux::Utf8ToWide(runtime) + L"/QuorvaneUpdate");
    // FailedState stays Idle, since the read fails before the engine leaves its idle state.
    EXPECT_EQ(Engine->FailedState, VUpdaterState::Idle);
}

} // namespace
