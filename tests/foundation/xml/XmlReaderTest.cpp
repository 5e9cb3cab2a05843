/*
 * Exercises VXmlReader, a pull reader that walks a VBlockFile one node at a time through ReadNext
 * and exposes the current node's name, start and end flags and attributes until the next call.
 * Attribute getters throw EParseError carrying a message and a file position, while the Find
 * variants return std::nullopt; names match without regard to case. Between elements the caller
 * may consume raw bytes with ReadBytes or Skip, sized by a Size attribute, after which ReadNext
 * resumes parsing. TryParseNumber, IsBlank and ToLower are checked directly, and a seeded mutation
 * run feeds damaged documents through the same calls.
 */
#include "foundation/xml/XmlReader.h"

#include "tests/support/TempFolder.h"

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux
{
namespace
{

using Test::VTempFolder;

class XmlReaderTest : public ::testing::Test
{
protected:
    // A reader over a file of these bytes, positioned at its start.
    VXmlReader& Open(const std::string& bytes)
    {
        // The old reader goes first, so it is destroyed before the file it was built over is
        // replaced.
        Reader.reset();
        // Each call writes data.xml afresh in the temporary folder, so one test may call Open
        // repeatedly.
        File = std::make_unique<VBlockFile>(Folder.WriteFile("data.xml", bytes));
        Reader = std::make_unique<VXmlReader>(*File);
        return *Reader;
    }

    // Declared before File and Reader, so it is destroyed after both of them.
    VTempFolder Folder;
    std::unique_ptr<VBlockFile> File;
    std::unique_ptr<VXmlReader> Reader;
};

TEST_F(XmlReaderTest, NoMarkupGivesNoNode)
{
    // Empty input and whitespace alone both end at once, with no node and no error.
    for (const char* bytes : {"", " \t\r\n "})
        EXPECT_FALSE(Open(bytes).ReadNext()) << '"' << bytes << '"';
}

TEST_F(XmlReaderTest, ReadsTheKindsOfNode)
{
    // The close tag </root> differs in case from <Root> yet reads without error, so start and end
    // names are not matched against each other.
    VXmlReader& reader = Open("<?xml version=\"1.0\"?>\r\n<!-- note -->\n"
                              "<Root a=\"1\" b = 'x' ><Item/><Sub></Sub ></root>  ");
    const auto expectNode = [&](const char* name, bool start, bool end)
    {
        ASSERT_TRUE(reader.ReadNext()) << name;
        EXPECT_EQ(reader.ElementName(), name);
        EXPECT_EQ(reader.IsStartElement(), start) << name;
        EXPECT_EQ(reader.IsEndElement(), end) << name;
    };
    // The declaration and the comment come back as nodes with an empty name that are neither start
    // nor end elements.
    expectNode("", false, false); // declaration
    expectNode("", false, false); // comment
    expectNode("Root", true, false);
    // Attribute names match without regard to case, and spaces around = and before > are allowed.
    EXPECT_EQ(reader.FindAttribute("A"), "1");
    EXPECT_EQ(reader.GetAttribute("b"), "x");
    // A self-closing element reports both start and end.
    expectNode("Item", true, true);
    EXPECT_TRUE(reader.IsElement("iTEM"));
    expectNode("Sub", true, false);
    expectNode("Sub", false, true);
    expectNode("root", false, true);
    EXPECT_TRUE(reader.IsElement("ROOT"));
    EXPECT_FALSE(reader.IsElement("Roo"));
    // At the end of data ReadNext returns false and clears the node.
    EXPECT_FALSE(reader.ReadNext());
    EXPECT_EQ(reader.ElementName(), "");
}

TEST_F(XmlReaderTest, AttributeValuesAndLookups)
{
    // Values keep the other kind of quote and entity text literally, r's closing quote runs
    // straight into s with no space, and s and S count as one name under case-insensitive lookup.
    VXmlReader& reader =
        Open("<E q='say \"hi\"' r=\"it's <&amp;>\"s=\"1\"S=\"2\" empty='' n=' 42 ' bad=\"12ab\""
             " d=\"-2.5e3\" big=\"1e999\"/>");
    ASSERT_TRUE(reader.ReadNext());
    EXPECT_EQ(reader.GetAttribute("q"), "say \"hi\"");
    EXPECT_EQ(reader.GetAttribute("r"), "it's <&amp;>");
    EXPECT_EQ(reader.GetAttribute("s"), "1"); // the first of a repeated name
    EXPECT_EQ(reader.GetAttribute("empty"), "");
    // An empty value reads as 0 and spaces around a number are allowed, as in the TryParseNumber
    // tests below.
    EXPECT_EQ(reader.GetAttributeDouble("empty"), 0.0);
    EXPECT_EQ(reader.GetAttributeInt64("n"), 42);
    EXPECT_EQ(reader.FindAttributeInt64("N"), 42);
    EXPECT_EQ(reader.GetAttributeDouble("d"), -2500.0);
    // Find variants return std::nullopt for a missing attribute, trailing junk or a double out of
    // range, where the Get variants throw.
    EXPECT_EQ(reader.FindAttributeDouble("bad"), std::nullopt);
    EXPECT_EQ(reader.FindAttributeInt64("bad"), std::nullopt);
    EXPECT_EQ(reader.FindAttributeDouble("big"), std::nullopt);
    EXPECT_EQ(reader.FindAttribute("missing"), std::nullopt);
    EXPECT_EQ(reader.FindAttributeInt64("missing"), std::nullopt);

    struct Case
    {
        std::function<void()> Call;
        const char* Message;
    };
    const Case cases[] = {
        {[&] { reader.GetAttribute("Size"); }, "The Size attribute from E element does not exist"},
        {[&] { reader.GetAttributeDouble("Size"); }, "The Size attribute from E element does not exist"},
        {[&] { reader.GetAttributeInt64("bad"); },
         "Unabled to convert \"12ab\" into a valid integer value for bad attribute from E element"},
        {[&] { reader.GetAttributeDouble("bad"); },
         "Unabled to convert \"12ab\" into a valid double value for bad attribute from E element"},
        {[&] { reader.GetAttributeInt64("d"); },
         "Unabled to convert \"-2.5e3\" into a valid integer value for d attribute from E element"},
    };
    for (const Case& c : cases)
    {
        try
        {
            c.Call();
            ADD_FAILURE() << c.Message;
        }
        catch (const EParseError& error)
        {
            EXPECT_STREQ(error.what(), c.Message);
            // The error carries the file position reached when it was raised.
            EXPECT_EQ(error.Position, File->GetPosition());
        }
    }
}

TEST_F(XmlReaderTest, AnElementBeyondTheFirstBufferKeepsEveryView)
{
    // The tag is 2363 bytes, a 300-character name plus ten attributes of 206 bytes each, so
    // parsing must read past its first buffer and still give every earlier name and value
    // correctly; lookups use uppercase A0 to A9.
    std::string tag = "<";
    tag.append(300, 'N');
    for (int i = 0; i < 10; ++i)
    {
        tag.append(" a").append(std::to_string(i)).append("=\"");
        tag.append(200, static_cast<char>('a' + i)).append("\"");
    }
    tag += "/>";
    VXmlReader& reader = Open(tag);
    ASSERT_TRUE(reader.ReadNext());
    EXPECT_EQ(reader.ElementName(), std::string(300, 'N'));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(reader.GetAttribute(std::string{'A', static_cast<char>('0' + i)}),
                  std::string(200, static_cast<char>('a' + i)));
}

TEST_F(XmlReaderTest, MalformedMarkupRaises)
{
    struct Case
    {
        std::string Bytes;
        int NodesBefore; // nodes read successfully before the error
        const char* Message;
        int64_t Position;
    };
    // Position counts bytes from the start of the file. In <!-- a > b --> the comment ends at its
    // first >, so b sits where a < should be and is reported at 10, one past it. A leading
    // byte-order mark is not skipped, and a NUL byte inside a quoted value is reported as a
    // missing closing quote.
    const Case cases[] = {
        {"<a/>text<b/>", 1, "expected <", 5},
        {"\xEF\xBB\xBF<a/>", 0, "expected <", 1},
        {"<!-- a > b -->", 1, "expected <", 10},
        {"<", 0, "Unexpected end of data", 1},
        {"< a/>", 0, "Expected element name", 1},
        {"</>", 0, "Expected element name", 2},
        {"<a", 0, "Unexpected end of data", 2},
        {"<a b>", 0, "Expected =", 5},
        {"<a b", 0, "Unexpected end of data", 4},
        {"<a b=c>", 0, "Expected ' or \"", 6},
        {"<a b=\"c", 0, "Unexpected end of data", 7},
        {std::string("<a b=\"c\0\">", 10), 0, "Expected \"", 8},
        {std::string("<a b='c\0'>", 10), 0, "Expected '", 8},
        {"<a/x>", 0, "Expected >", 4},
        {"<a/", 0, "Unexpected end of data", 3},
        {"<a b='1'", 0, "Unexpected end of data", 8},
        {"<a b='1'!>", 0, "Expected >", 9},
        {"</a x>", 0, "Expected >", 5},
        {"<?xml never closed", 0, "Unexpected end of data", 18},
    };
    for (const Case& c : cases)
    {
        VXmlReader& reader = Open(c.Bytes);
        // Nodes that parse before the fault are consumed first, so the error comes from the
        // following ReadNext.
        for (int i = 0; i < c.NodesBefore; ++i)
            ASSERT_TRUE(reader.ReadNext()) << c.Bytes;
        try
        {
            reader.ReadNext();
            ADD_FAILURE() << c.Bytes;
        }
        catch (const EParseError& error)
        {
            EXPECT_STREQ(error.what(), c.Message) << c.Bytes;
            EXPECT_EQ(error.Position, c.Position) << c.Bytes;
        }
    }
}

TEST_F(XmlReaderTest, RawBlocksBetweenElements)
{
    // ReadBytes takes the four body bytes of Data and leaves the reader before </Data>, which the
    // next ReadNext returns; Skip then passes over xyz after the self-closing Tail.
    VXmlReader& reader = Open("<Data Size=\"4\">ABCD</Data><Tail Size='3'/>xyz<End/>");
    ASSERT_TRUE(reader.ReadNext());
    char bytes[4] = {};
    reader.ReadBytes(bytes, reader.GetAttributeInt64("Size"));
    EXPECT_EQ(std::string(bytes, 4), "ABCD");
    EXPECT_EQ(reader.ElementName(), ""); // the node is emptied
    ASSERT_TRUE(reader.ReadNext());
    EXPECT_TRUE(reader.IsElement("Data") && reader.IsEndElement());
    ASSERT_TRUE(reader.ReadNext());
    reader.Skip(reader.GetAttributeInt64("Size"));
    ASSERT_TRUE(reader.ReadNext());
    EXPECT_TRUE(reader.IsElement("End"));
    EXPECT_FALSE(reader.ReadNext());
}

TEST_F(XmlReaderTest, SkipAndReadBytesStopAtTheEnd)
{
    // The document is 11 bytes: the 7-byte <Data/>, then ABCD at offsets 7 to 10.
    const std::string bytes = "<Data/>ABCD";
    const auto expectError =
        [&](const std::function<void(VXmlReader&)>& call, const char* message, int64_t position)
    {
        VXmlReader& reader = Open(bytes);
        ASSERT_TRUE(reader.ReadNext());
        try
        {
            call(reader);
            ADD_FAILURE() << message;
        }
        catch (const EParseError& error)
        {
            EXPECT_STREQ(error.what(), message);
            EXPECT_EQ(error.Position, position);
        }
    };
    char buffer[8] = {};
    // Landing exactly on the end counts as running out of data, as does passing it.
    expectError([](VXmlReader& reader) { reader.Skip(4); }, "Unexpected end of data", 11);
    // Even the largest count reports the file's end, 11, rather than a wrapped position.
    expectError([](VXmlReader& reader) { reader.Skip(std::numeric_limits<int64_t>::max()); },
                "Unexpected end of data", 11);
    expectError([&](VXmlReader& reader) { reader.ReadBytes(buffer, 5); }, "Unexpected end of data", 11);
    // A negative length never moves the reader backwards.
    expectError([](VXmlReader& reader) { reader.Skip(-7); }, "Invalid byte count", 7);
    // Position 7 shows the reader stays where the element ended.
    expectError([&](VXmlReader& reader) { reader.ReadBytes(buffer, -1); }, "Invalid byte count", 7);

    VXmlReader& reader = Open(bytes);
    ASSERT_TRUE(reader.ReadNext());
    // Skip(3) leaves position 10, so reading one byte gives D, and ReadNext then finds no more
    // markup.
    reader.Skip(3);
    EXPECT_EQ(File->GetPosition(), 10);
    reader.ReadBytes(buffer, 1);
    EXPECT_EQ(buffer[0], 'D');
    EXPECT_FALSE(reader.ReadNext());
}

TEST(TryParseNumberTest, DoubleFollowsTheCLibraryRules)
{
    struct Case
    {
        const char* Text;
        bool Ok;
        double Value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A failed parse still writes the value read so far, so 1,5 gives 1 and 3x gives 3; empty or
    // blank text counts as 0, and a leading dot or surrounding whitespace is accepted.
    const Case cases[] = {
        {"", true, 0},          {"  ", true, 0},     {"1.5", true, 1.5}, {" -2.5e2 \t", true, -250},
        {"1,5", false, 1},      {"abc", false, 0},   {"3x", false, 3},   {"1e999", false, inf},
        {"-1e999", true, -inf}, {"1e-999", true, 0}, {".5", true, 0.5},
    };
    for (const Case& c : cases)
    {
        double value = -1;
        EXPECT_EQ(TryParseNumber(c.Text, value), c.Ok) << c.Text;
        EXPECT_EQ(value, c.Value) << c.Text;
    }
    double value = 0;
    // An embedded NUL within the view's length makes the parse fail.
    EXPECT_FALSE(TryParseNumber(std::string_view("1\0", 2), value));
}

TEST(TryParseNumberTest, IntegersCheckTheirRange)
{
    struct Case
    {
        const char* Text;
        bool Ok32;
        bool Ok64;
    };
    // Bounds are tried one past each end of int32_t and int64_t; whitespace around the digits is
    // accepted, but a decimal point or hex prefix is not.
    const Case cases[] = {
        {"2147483647", true, true},
        {"-2147483648", true, true},
        {"2147483648", false, true},
        {"-2147483649", false, true},
        {"99999999999", false, true},
        {"9223372036854775807", false, true},
        {"9223372036854775808", false, false},
        {"-9223372036854775809", false, false},
        {" 17 ", true, true},
        {"17.0", false, false},
        {"0x10", false, false},
        {"", true, true},
    };
    for (const Case& c : cases)
    {
        int32_t value32 = 0;
        int64_t value64 = 0;
        EXPECT_EQ(TryParseNumber(c.Text, value32), c.Ok32) << c.Text;
        EXPECT_EQ(TryParseNumber(c.Text, value64), c.Ok64) << c.Text;
    }
    int32_t value = 0;
    // On overflow the call fails and the 32-bit result is clamped to INT32_MAX.
    TryParseNumber("5000000000", value);
    EXPECT_EQ(value, INT32_MAX);
    EXPECT_TRUE(TryParseNumber("-12", value));
    EXPECT_EQ(value, -12);
}

TEST(XmlTextHelpersTest, IsBlankAndToLower)
{
    EXPECT_TRUE(IsBlank(""));
    // A null pointer counts as blank; blank means only the six C whitespace characters, so byte
    // 0xA0 is not blank, and ToLower changes ASCII letters only.
    EXPECT_TRUE(IsBlank(nullptr));
    EXPECT_TRUE(IsBlank(" \t\r\n\v\f"));
    EXPECT_FALSE(IsBlank(" x "));
    EXPECT_FALSE(IsBlank("\xA0"));
    EXPECT_EQ(ToLower("MiXeD 1\xC4"), "mixed 1\xC4");
}

// Random mutations of small documents (fixed seed and count): the reader either reads to the end
// or raises EParseError; it never crashes, hangs or trips a sanitizer.
TEST_F(XmlReaderTest, SurvivesMutatedDocuments)
{
    // Each seed has a Size attribute with a raw block after its element, so mutations also damage
    // the byte counts the loop below hands to ReadBytes and Skip.
    const std::vector<std::string> seeds = {
        "<?xml version=\"1.0\"?><Root Version='2'><Data Size=\"4\">ABCD</Data><E a='1' b=\"2.5\"/></Root>",
        "<!-- c --><A x='&amp;'><B Size='0'></B><C Size=\"2\"/>zz</A>",
        "<Ping Time=\"12.5\" Count='3' Size='8'>\x01\x02\x03\x04\x05\x06\x07\x08</Ping><End/>",
    };
    const std::string specials = "<>/?!='\" \t\n\0\x80\xFF-9";
    // A fixed seed makes every run produce the same documents.
    std::mt19937 random(20261213);
    // Returns a value below n, and 0 for n == 0, so an empty document never causes a modulo by
    // zero.
    const auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(random() % n); };
    int parsed = 0;
    int failed = 0;
    for (int iteration = 0; iteration < 20000; ++iteration)
    {
        std::string doc = seeds[pick(seeds.size())];
        // One to four mutations per document: overwrite a byte, insert a special byte, erase one
        // to four bytes, truncate, or copy a slice of up to 12 bytes back into the document.
        const size_t mutations = 1 + pick(4);
        for (size_t m = 0; m < mutations; ++m)
        {
            // at may equal doc.size(), so insertions and truncation can act at the very end; only
            // the overwrite checks it first.
            const size_t at = pick(doc.size() + 1);
            switch (pick(5))
            {
            case 0:
                if (at < doc.size())
                    doc[at] = static_cast<char>(random());
                break;
            case 1:
                doc.insert(at, 1, specials[pick(specials.size())]);
                break;
            case 2:
                doc.erase(at, 1 + pick(4));
                break;
            case 3:
                doc.resize(at);
                break;
            default:
                doc.insert(at, doc.substr(pick(doc.size()), 1 + pick(12)));
                break;
            }
        }

        // An in-memory file keeps the run fast; the block file owns the descriptor.
        const int fd = ::memfd_create("fuzz", MFD_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The whole document must go out in one write, since a short write would hide part of it
        // from the reader.
        ASSERT_EQ(::write(fd, doc.data(), doc.size()), static_cast<ssize_t>(doc.size()));
        VBlockFile file;
        file.SetHandle(fd);
        VXmlReader reader(file);
        try
        {
            int nodes = 0;
            char buffer[16];
            while (reader.ReadNext())
            {
                // These documents are far too short to hold 1000 nodes, so reaching the limit
                // means ReadNext stopped advancing.
                ASSERT_LT(++nodes, 1000) << "no progress";
                (void)reader.ElementName();
                (void)reader.FindAttributeDouble("b");
                (void)reader.FindAttribute("Time");
                if (const auto size = reader.FindAttributeInt64("Size"); size && reader.IsStartElement())
                {
                    // Only even sizes from 0 to 16 fit the buffer and go to ReadBytes; every other
                    // size, negatives included, goes to Skip and reaches its byte-count and
                    // end-of-data errors.
                    if (*size >= 0 && *size <= 16 && (*size % 2 == 0))
                        reader.ReadBytes(buffer, *size);
                    else
                        reader.Skip(*size);
                }
            }
            ++parsed;
        }
        catch (const EParseError& error)
        {
            // Every error must point inside the document, from 0 up to its length.
            EXPECT_GE(error.Position, 0);
            EXPECT_LE(error.Position, static_cast<int64_t>(doc.size()));
            ++failed;
        }
    }
    // Both outcomes occur, so the run exercised the error paths and the whole-document paths.
    EXPECT_GT(parsed, 0);
    EXPECT_GT(failed, 0);
}

} // namespace
} // namespace Ostrolux
