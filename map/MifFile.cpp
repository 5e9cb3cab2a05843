/*
 * Reads a MIF file into map objects. Parse pulls words from the token stream, ignores words it
 * does not handle, and hands each object keyword to VMifClauseReader. The reader creates the
 * objects, reads their bodies, appends them to the file's object array, and joins their bounds
 * into the file's bounds through a callback. Style clauses are read once after a clause's last
 * object and copied to every object of that clause. A failed object read stops parsing with the
 * invalid-coordinates text; a file error reports that the file could not be opened.
 */
#include "map/MifFile.h"

#include "foundation/files/File.h"
#include "foundation/files/TextReader.h"
#include "foundation/text/Strings.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace Ostrolux
{

namespace
{

bool NextWordIs(VUnicodeTokenInStream& stream, std::initializer_list<const wchar_t*> keywords)
{
    // The comparison ignores case, and the peeked word is not consumed.
    const std::wstring word = ToUpper(stream.PeekToken());
    for (const wchar_t* keyword : keywords)
    {
        if (word == keyword)
            return true;
    }
    return false;
}

// Drops the peeked word and the rest of its line.
void DiscardLine(VUnicodeTokenInStream& stream)
{
    stream.NextToken();
    stream.SkipLine();
}

// Reads the objects of one clause into the file's list. One reader per clause kind; each returns
// false when an object's coordinates are out of range (that object is not kept).
class VMifClauseReader
{
public:
    VMifClauseReader(VUnicodeTokenInStream& stream, VMapObjectArray& objects,
                     std::function<void(const VDoubleRect&)> joinBounds)
        : Stream(stream), Objects(objects), JoinBounds(std::move(joinBounds))
    {
    }

    bool ReadRegions()
    {
        // The section count follows the REGION keyword.
        const std::optional<std::vector<VMapRegion*>> clause = ReadSections<VMapRegion>(Stream.NextInt());
        if (!clause)
            return false;
        // An empty clause reads no pen or brush.
        if (!clause->empty())
        {
            // The pen and brush follow the last section and are copied to every region of the
            // clause, the last one included.
            VMapRegion& last = *clause->back();
            last.ParsePen(Stream);
            last.ParseBrush(Stream);
            for (VMapRegion* region : *clause)
            {
                region->CopyPen(last);
                region->CopyBrush(last);
            }
        }
        // An optional CENTER line is dropped.
        if (NextWordIs(Stream, {L"CENTER"}))
            DiscardLine(Stream);
        return true;
    }

    bool ReadPolylines()
    {
        // One section by default; MULTIPLE gives the count.
        int32_t count = 1;
        if (NextWordIs(Stream, {L"MULTIPLE"}))
        {
            Stream.NextToken();
            count = Stream.NextInt();
        }
        const std::optional<std::vector<VMapPLine*>> clause = ReadSections<VMapPLine>(count);
        if (!clause)
            return false;
        if (!clause->empty())
        {
            VMapPLine& last = *clause->back();
            last.ParsePen(Stream);
            for (VMapPLine* line : *clause)
                line->CopyPen(last);
        }
        // An optional SMOOTH line is dropped.
        if (NextWordIs(Stream, {L"SMOOTH"}))
            DiscardLine(Stream);
        return true;
    }

    bool ReadLine()
    {
        VMapLine* line = Read(std::make_unique<VMapLine>());
        if (!line)
            return false;
        // A line carries a pen only, no brush.
        line->ParsePen(Stream);
        return true;
    }

    // RECT and ELLIPSE.
    bool ReadRect(std::unique_ptr<VMapRect> rect)
    {
        VMapRect* read = Read(std::move(rect));
        if (!read)
            return false;
        read->ParsePen(Stream);
        read->ParseBrush(Stream);
        return true;
    }

    // A text never fails the parse, and its bounds are always joined. Any number of trailing
    // attribute lines, in any order, are dropped.
    void ReadText()
    {
        auto text = std::make_unique<VMapText>();
        text->ReadMif(Stream);
        JoinBounds(text->GetBounds());
        Objects.Add(std::move(text));
        while (NextWordIs(Stream, {L"FONT", L"SPACING", L"JUSTIFY", L"ANGLE", L"LABEL"}))
            DiscardLine(Stream);
    }

private:
    // Reads up to count objects of a clause (fewer when the data end first); none when one of them
    // fails.
    template <typename T> std::optional<std::vector<T*>> ReadSections(int32_t count)
    {
        std::vector<T*> clause;
        // A count of 0 or less gives an empty clause, which counts as success.
        for (int32_t i = 0; i < count && !Stream.IsEof(); ++i)
        {
            T* object = Read(std::make_unique<T>());
            // Objects of the clause read before the failure stay in the object array.
            if (!object)
                return std::nullopt;
            clause.push_back(object);
        }
        return clause;
    }

    // Reads the object's body and appends it; null (the object deleted) when the read fails. A
    // polyline or polygon without points adds nothing to the file's bounds.
    template <typename T> T* Read(std::unique_ptr<T> object)
    {
        // On failure, the unique_ptr deletes the object on return.
        if (!object->ReadMif(Stream))
            return nullptr;
        if (!HasNoPoints(*object))
            JoinBounds(object->GetBounds());
        // The pointer is taken before the move empties the unique_ptr.
        T* added = object.get();
        Objects.Add(std::move(object));
        return added;
    }

    template <typename T> static bool HasNoPoints(const T& object)
    {
        // Only polyline and polygon types are checked, chosen at compile time; other types always
        // join their bounds.
        if constexpr (std::is_base_of_v<VMapPLine, T> || std::is_base_of_v<VMapRegion, T>)
            return object.Points.empty();
        else
            return false;
    }

    VUnicodeTokenInStream& Stream;
    VMapObjectArray& Objects;
    std::function<void(const VDoubleRect&)> JoinBounds;
};

} // namespace

std::unique_ptr<VMapFile> VMifFile::Clone() const
{
    return std::unique_ptr<VMapFile>(new VMifFile(*this));
}

bool VMifFile::Parse(std::wstring& errorText)
{
    VUnicodeTokenInStream stream;
    bool valid = true;
    try
    {
        stream.Open(FileName);
        // The callback forwards each object's box to the file's bounds.
        VMifClauseReader reader(stream, *Objects, [this](const VDoubleRect& box) { JoinBounds(box); });
        while (valid)
        {
            const std::wstring word = ToUpper(NextMifWord(stream));
            // An empty word ends the loop.
            if (word.empty())
                break;
            if (word == L"REGION")
                valid = reader.ReadRegions();
            else if (word == L"PLINE")
                valid = reader.ReadPolylines();
            else if (word == L"LINE")
                valid = reader.ReadLine();
            else if (word == L"RECT")
                valid = reader.ReadRect(std::make_unique<VMapRect>());
            else if (word == L"ELLIPSE")
                valid = reader.ReadRect(std::make_unique<VMapEllipse>());
            else if (word == L"TEXT")
                reader.ReadText();
        }
    }
    catch (const VFileError&)
    {
        // The VFileError may come from opening or from reading; either way the message names the
        // file.
        errorText = L"Failed to open map file '" + FileName + L"'.";
        Failed = true;
        return false;
    }
    stream.Close();
    if (!valid)
    {
        // A false result from a clause reader is the only way to reach this.
        errorText = InvalidMifCoordinatesText;
        Failed = true;
        return false;
    }
    return true;
}

} // namespace Ostrolux
