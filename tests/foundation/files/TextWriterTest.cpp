/*
 * Tests the text output streams by writing to a file in a temporary folder and comparing the exact
 * bytes read back. WrittenBytes creates a stream of the given class, writes one string and closes
 * it; the tests use it to check each class's leading bytes and encoding. Other tests cover append
 * mode, VFileError from failed opens and from flushing an unopened stream, insertion of numbers
 * and strings, and the float format's modes and templates. The last test runs a stream in a forked
 * child with a file-size limit to show that a failed write reaches Close as an error.
 */
#include "foundation/files/TextWriter.h"

#include "tests/support/TempFolder.h"

#include <cmath>
#include <csignal>
#include <limits>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::VTempFolder;

// The bytes of a file written by a stream of type T: created, given the text, closed.
template <typename T> std::string WrittenBytes(const VTempFolder& folder, const std::wstring& text)
{
    T stream;
    // Mode 0 replaces the previous out.txt, which is why successive calls on one folder each see
    // only their own bytes.
    stream.Open(folder.WidePathOf("out.txt"), 0);
    stream << text;
    stream.Close();
    return folder.ReadFile("out.txt");
}

TEST(TextOutStreamTest, EachClassWritesItsPreambleAndEncoding)
{
    VTempFolder folder;
    const std::wstring text = L"A\u00E9\u20AC\U0001F600";
    // The mark is written even when no text follows.
    EXPECT_EQ(WrittenBytes<VUTF16TextOutStream>(folder, L""), "\xFF\xFE");
    // The length 12 is given explicitly because of the embedded NULs. It is 2 mark bytes, plus 2
    // each for A, é and €, plus 4 for the emoji's surrogate pair.
    EXPECT_EQ(WrittenBytes<VUTF16TextOutStream>(folder, text),
              std::string("\xFF\xFE"
                          "A\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE",
                          12));
    EXPECT_EQ(WrittenBytes<VUTF8TextOutStream>(folder, text), "\xEF\xBB\xBF"
                                                              "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // é and € each become one ANSI byte, and the emoji, which has none, becomes '?'.
    EXPECT_EQ(WrittenBytes<VAnsiTextOutStream>(folder, text), "A\xE9\x80?");
    // VRML output starts with a header line and then UTF-8 with no mark.
    EXPECT_EQ(WrittenBytes<VVRMLTextOutStream>(folder, L"\u00E9"), "#VRML V2.0 utf8\r\n\xC3\xA9");
}

TEST(TextOutStreamTest, AppendModeAddsTextWithoutASecondMark)
{
    VTempFolder folder;
    const std::wstring path = folder.WidePathOf("out.txt");
    {
        VUTF16TextOutStream stream;
        stream.Open(path, VUnicodeOutStreamAbstract::ModeCreate);
        stream << L"a";
    }
    // The first stream was closed by its destructor, and its "a" is in the file, so destruction
    // writes out pending text.
    VUTF16TextOutStream stream;
    stream.Open(path, VUnicodeOutStreamAbstract::ModeAppend);
    stream << L"b";
    stream.Close();
    // Six bytes: the one mark from the create, then "a" and "b" as UTF-16 units.
    EXPECT_EQ(folder.ReadFile("out.txt"), std::string("\xFF\xFE"
                                                      "a\0b\0",
                                                      6));
}

TEST(TextOutStreamTest, OpenFailuresRaiseFileErrors)
{
    VTempFolder folder;
    struct Case
    {
        std::wstring Path;
        int32_t Mode;
        const char* Message;
    };
    // Append does not create a missing file, create fails when the folder is missing, and mode 2
    // is rejected. Each error carries the path.
    const Case cases[] = {
        {folder.WidePathOf("missing.txt"), VUnicodeOutStreamAbstract::ModeAppend,
         "Unable to open specified file."},
        {folder.WidePathOf("no/such/folder.txt"), VUnicodeOutStreamAbstract::ModeCreate,
         "Unable to open specified file."},
        {folder.WidePathOf("any.txt"), 2, "Unsupported file mode."},
    };
    for (const Case& c : cases)
    {
        VUTF8TextOutStream stream;
        try
        {
            stream.Open(c.Path, c.Mode);
            ADD_FAILURE() << c.Message;
        }
        catch (const VFileError& error)
        {
            EXPECT_STREQ(error.what(), c.Message);
            EXPECT_EQ(error.FileName, c.Path);
        }
        // A failed Open leaves the stream closed.
        EXPECT_FALSE(stream.IsOpen());
    }
}

TEST(TextOutStreamTest, FlushingAClosedStreamRaises)
{
    VUTF16TextOutStream stream;
    // Member pointers on the abstract base let one loop check that both Flush and FlushToDisk
    // throw on a stream that was never opened. The error carries an empty file name.
    for (auto flush : {&VUnicodeOutStreamAbstract::Flush, &VUnicodeOutStreamAbstract::FlushToDisk})
    {
        try
        {
            (stream.*flush)();
            ADD_FAILURE();
        }
        catch (const VFileError& error)
        {
            EXPECT_STREQ(error.what(), "Can not write to file as it is not open");
            EXPECT_TRUE(error.FileName.empty());
        }
    }
    // Closing a stream that was never opened is allowed.
    EXPECT_NO_THROW(stream.Close());
}

TEST(TextOutStreamTest, InsertionWritesPlainText)
{
    VTempFolder folder;
    VUTF8TextOutStream stream;
    stream.Open(folder.WidePathOf("out.txt"), 0);
    stream << true << L'|' << false << L'|' << short{-5} << L'|' << static_cast<unsigned short>(65535) << L'|'
           << -7 << L'|' << 4000000000u << L'|' << -2147483647L << L'|' << 3000000000UL << L'|'
           << std::numeric_limits<long long>::min() << L'|' << std::numeric_limits<unsigned long long>::max()
           << L'|' << 'x' << L'|' << "caf\xE9" << L'|' << L"wide" << L'|' << std::wstring(L"ab\0cd", 5)
           << L'|';
    stream.Close();
    // bool is written as 1 or 0. The narrow "caf\xE9" is taken as ANSI and re-encoded as UTF-8.
    // The wide string stops at its embedded NUL, leaving "ab".
    EXPECT_EQ(folder.ReadFile("out.txt"), "\xEF\xBB\xBF"
                                          "1|0|-5|65535|-7|4000000000|-2147483647|3000000000|"
                                          "-9223372036854775808|18446744073709551615|x|caf\xC3\xA9|wide|ab|");
}

TEST(TextOutStreamTest, NumberFormatModes)
{
    struct Case
    {
        int32_t Mode;
        int32_t Precision;
        double Value;
        const char* Text;
    };
    // By the outputs, mode 0 gives fixed decimals and mode 1 the exponent form, while modes 2 and
    // 7 give the shortest form with precision significant digits. In every mode, -9.9e37 and
    // negative infinity are written as "-9.9e+37".
    const Case cases[] = {
        {2, 6, 0.1, "0.1"},
        {2, 6, 1234567.0, "1.23457e+06"},
        {0, 2, 3.14159, "3.14"},
        {0, 0, 2.7, "3"},
        {0, 3, -0.0006, "-0.001"},
        {1, 3, 12345.678, "1.235e+04"},
        {1, 2, 1.5e-120, "1.50e-120"},
        {7, 3, 1234.5, "1.23e+03"},
        {0, 6, -9.9e37, "-9.9e+37"},
        {1, 6, -std::numeric_limits<double>::infinity(), "-9.9e+37"},
        {2, 6, -9.9e37, "-9.9e+37"},
    };
    VTempFolder folder;
    for (const Case& c : cases)
    {
        VAnsiTextOutStream stream;
        stream.Open(folder.WidePathOf("out.txt"), 0);
        stream.SetMode(c.Mode);
        stream.SetPrecision(c.Precision);
        stream << c.Value;
        stream.Close();
        EXPECT_EQ(folder.ReadFile("out.txt"), c.Text) << c.Mode << " " << c.Precision << " " << c.Value;
    }

    VAnsiTextOutStream stream;
    stream.Open(folder.WidePathOf("out.txt"), 0);
    // A float infinity is also written as "-9.9e+37". float and long double otherwise use the
    // default general form.
    stream << -std::numeric_limits<float>::infinity() << L' ' << 0.25f << L' ' << 1.5L;
    stream.Close();
    EXPECT_EQ(folder.ReadFile("out.txt"), "-9.9e+37 0.25 1.5");
}

TEST(TextOutStreamTest, FloatFormatTemplatesFollowModeAndPrecision)
{
    VFloatFormat format;
    // The General format has an empty template. Fixed at precision 6 gives "0.000000".
    EXPECT_EQ(format.GetTemplate(), L"");
    format.SetMode(VFloatFormat::Fixed);
    EXPECT_EQ(format.GetTemplate(), L"0.000000");
    format.SetMode(VFloatFormat::Scientific);
    format.SetPrecision(2);
    EXPECT_EQ(format.GetTemplate(), L"0.00e+00");
    format.Reset();
    EXPECT_EQ(format.GetMode(), VFloatFormat::General);
    EXPECT_EQ(format.GetPrecision(), 6);
    EXPECT_EQ(format.GetTemplate(), L"");

    // The number format belongs to the stream and survives Close and Open.
    VTempFolder folder;
    VAnsiTextOutStream stream;
    // Mode and precision set before Open still apply after it. With one fixed decimal, 0.25 is
    // written as "0.2".
    stream.SetMode(VFloatFormat::Fixed);
    stream.SetPrecision(1);
    stream.Open(folder.WidePathOf("out.txt"), 0);
    stream << 0.25 << L' ';
    stream.ResetFloatFormat();
    stream << 0.25;
    stream.Close();
    EXPECT_EQ(folder.ReadFile("out.txt"), "0.2 0.25");
    // ResetFloatFormat returns the format to General, and the format stays that way after Close.
    EXPECT_EQ(stream.GetFloatFormat().GetMode(), VFloatFormat::General);
}

// A text stream never reports success for a file that did not get all its bytes: the failure
// reaches Close (run in a child process whose file-size limit is 100 bytes).
TEST(TextOutStreamTest, AWriteFailureReachesTheCaller)
{
    VTempFolder folder;
    const std::wstring path = folder.WidePathOf("limited.txt");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored so that exceeding the 100-byte limit makes the write fail with an
        // error instead of killing the child. The 3-byte mark plus 500 characters goes well past
        // the limit.
        const rlimit limit{100, 100};
        // The exit codes are 1 when the limit cannot be set, 2 when Close returned without an
        // error, 3 for the wrong error and 0 for the expected one. _exit keeps the child from
        // running the parent's exit handlers.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(1);
        try
        {
            VUTF8TextOutStream stream;
            stream.Open(path, 0);
            for (int i = 0; i < 50; ++i)
                stream << L"0123456789";
            stream.Close();
            ::_exit(2);
        }
        catch (const VFileError& error)
        {
            ::_exit(std::string(error.what()) == "Unable to write to file" && error.FileName == path ? 0 : 3);
        }
    }
    int status = 0;
    // The parent waits for the child and requires a normal exit with status 0.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace Ostrolux
