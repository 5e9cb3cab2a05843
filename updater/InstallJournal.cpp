/*
 * Turns an install journal into line text sealed by a SHA-256 digest, reads it back with strict
 * checks, and keeps it on the disk through VJournalFile. FormatJournal writes a heading, five
 * fixed key lines, the "mkdir" lines and one "change" line per change, with every field escaped so
 * that blanks only separate fields, followed by a digest line over all of that. ParseJournal
 * checks size and digest before reading anything, then reads the fixed lines in their order, the
 * "mkdir" lines and the changes. Each change is held to CheckChange, using a set of targets whose
 * last change writes a new file. VJournalFile::Write places each version by renaming a locked,
 * synced temporary file over the current one, and Remove deletes it.
 */
#include "updater/InstallJournal.h"

#include "foundation/files/FileSystem.h"
#include "foundation/hash/Sha256.h"
#include "foundation/text/Encoding.h"
#include "foundation/text/NumberParse.h"
#include "platform/FileWrite.h"
#include "platform/RuntimeFolder.h"
#include "updater/FileDescriptors.h"
#include "updater/InstallCheckpoint.h"
#include "updater/LogFile.h"
#include "updater/Utilities.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <initializer_list>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

// The first line of every journal, compared whole by ParseJournal.
const char Heading[] = "Kestrune install journal 1";
const char DigestKey[] = "sha256 ";
// The length of the hex form of a 32-byte SHA-256 digest.
constexpr size_t DigestHexSize = 64;
// The base name of both the journal and its temporary files; the prefix ("install-" or ".") tells
// them apart.
const char JournalBaseName[] = "journal";

// Both tables serve both directions: FormatJournal writes the name of a value, and ParseJournal
// looks up the value by its name.
const std::pair<VChangeKind, const char*> KindNames[] = {
    {VChangeKind::New, "new"},
    {VChangeKind::Replace, "replace"},
    {VChangeKind::Remove, "remove"},
    {VChangeKind::SetAside, "set-aside"},
};

const std::pair<VJournalState, const char*> StateNames[] = {
    {VJournalState::Planned, "planned"},
    {VJournalState::Staged, "staged"},
    {VJournalState::Committed, "committed"},
};

std::string HexDigest(std::string_view text)
{
    return DigestText(Ostrolux::Sha256(text.data(), text.size()));
}

// A field of a line: blanks, controls and '%' as "%XX"; an empty value as "-" (and "-" itself escaped).
std::string Escape(const std::string& value)
{
    // Empty becomes "-", so no field is ever empty. Blanks, controls and '%' become "%XX", so a
    // field never holds the blank that separates fields or the newline that ends a line; for
    // example "a b%" becomes "a%20b%25".
    if (value.empty())
        return "-";
    // A literal "-" is escaped so that it cannot be read back as the empty value.
    if (value == "-")
        return "%2D";
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : value)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || byte == '%')
        {
            text += '%';
            text += Digits[byte >> 4];
            text += Digits[byte & 15];
        }
        else
            text += c;
    }
    return text;
}

bool Unescape(std::string_view field, std::string& value)
{
    value.clear();
    if (field == "-")
        return true;
    // An empty field is refused, since Escape never writes one.
    if (field.empty())
        return false;
    for (size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] != '%')
        {
            value += field[i];
            continue;
        }
        // A '%' needs two hex digits after it, so "%4" at the end of a field fails.
        if (i + 2 >= field.size())
            return false;
        const int high = Ostrolux::HexDigitValue(field[i + 1]);
        const int low = Ostrolux::HexDigitValue(field[i + 2]);
        // "%00" is refused so that a value never holds a NUL.
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        value += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

template <typename T> bool ParseNumber(std::string_view text, T& value)
{
    // from_chars accepts no leading blank or '+' and reports a value out of the type's range as an
    // error. The whole text must be consumed and must not be empty, so "1 " or an overflowing
    // number fails.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool ParseIdentity(std::string_view text, VFileIdentity& identity)
{
    // "-" stands for an unknown identity and leaves the default one.
    identity = VFileIdentity();
    if (text == "-")
        return true;
    std::string_view parts[5];
    for (size_t i = 0; i < 5; ++i)
    {
        // The first four parts end at a colon and the fifth takes the rest, so "64:12:100:9:0"
        // gives five numbers, while an extra colon lands in the fifth part and fails there.
        const size_t colon = i == 4 ? std::string_view::npos : text.find(':');
        if (i < 4 && colon == std::string_view::npos)
            return false;
        parts[i] = text.substr(0, colon);
        text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    }
    // Besides parsing as numbers, the identity must count as known, the size must not be negative,
    // and the nanoseconds must lie in [0, 1e9).
    return ParseNumber(parts[0], identity.Device) && ParseNumber(parts[1], identity.Inode) &&
           ParseNumber(parts[2], identity.Size) && ParseNumber(parts[3], identity.ModifiedSeconds) &&
           ParseNumber(parts[4], identity.ModifiedNanoseconds) && identity.IsKnown() && identity.Size >= 0 &&
           identity.ModifiedNanoseconds >= 0 && identity.ModifiedNanoseconds < 1000000000;
}

// The fields of a line, separated by single blanks; the rest of the line is the last of at most
// limit fields.
std::vector<std::string_view> SplitFields(std::string_view line, size_t limit)
{
    std::vector<std::string_view> fields;
    for (size_t start = 0;;)
    {
        // When the field about to be added is the limit-th, no blank is searched for and the rest
        // of the line is taken. With limit 3, "a b c d" gives "a", "b" and "c d"; two blanks in a
        // row give an empty field.
        const size_t blank = fields.size() + 1 == limit ? std::string_view::npos : line.find(' ', start);
        fields.push_back(
            line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
        if (blank == std::string_view::npos)
            return fields;
        start = blank + 1;
    }
}

// Components separated by '/', none empty, "." or "..".
bool HasPlainComponents(std::string_view path)
{
    // A leading, trailing or doubled '/' gives an empty part and so fails. The loop runs while
    // start <= size, so the part after a last slash is checked.
    for (size_t start = 0; start <= path.size();)
    {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool IsRelativePath(const std::string& path)
{
    // Relative means not empty, no leading '/', and every component plain.
    return !path.empty() && path.front() != '/' && HasPlainComponents(path);
}

bool IsAbsoluteFolder(const std::string& path)
{
    // Either "/" alone, or a '/' followed by plain components, so "/a/" or "/a//b" fail.
    return path == "/" || (path.size() > 1 && path.front() == '/' && HasPlainComponents(path.substr(1)));
}

std::string NameOf(const std::string& target)
{
    const size_t slash = target.rfind('/');
    // The last component of the target, or the whole target when it has no '/'.
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

// Why the change cannot be one that an install made, empty when it can. rewritten: an earlier change
// of the journal writes a new file for the same target.
std::string CheckChange(const VJournalChange& change, VJournalState state, bool rewritten)
{
    if (!IsRelativePath(change.Target))
        return "the target '" + change.Target + "' does not lie below the folder";
    const std::string name = NameOf(change.Target);
    // A change that writes a file must name a staged file whose name fits the target's name with
    // the prefix ".", and once the journal is past planned, its new identity must be known. A
    // removal names neither.
    if (change.Kind != VChangeKind::Remove)
    {
        if (!IsUniqueName(change.Staged, name, "."))
            return "the new file of '" + change.Target + "' has a name the install does not give";
        if (state != VJournalState::Planned && !change.New.IsKnown())
            return "the new file of '" + change.Target + "' has no identity";
    }
    else if (!change.Staged.empty() || change.New.IsKnown())
        return "a removal of '" + change.Target + "' names a new file";
    const bool hasOld = change.Kind != VChangeKind::New;
    // A file that an earlier change writes is replaced or removed again: its identity, the old one of
    // this change, is known from the staged journal on.
    const bool oldLater = rewritten && state == VJournalState::Planned &&
                          (change.Kind == VChangeKind::Replace || change.Kind == VChangeKind::Remove);
    // Every kind except New needs a known old identity, and New must have none. The one exception,
    // for example a planned "replace a" after "new a", may leave the old identity unknown, because
    // the file it replaces is not written yet.
    if (hasOld ? !change.Old.IsKnown() && !oldLater : change.Old.IsKnown())
        return "the old file of '" + change.Target + "' has no identity";
    switch (change.Kind)
    {
    case VChangeKind::New:
        // New keeps nothing aside.
        if (!change.Aside.empty() || change.Earlier.IsKnown())
            return "a new file '" + change.Target + "' keeps something aside";
        break;
    case VChangeKind::Replace:
    case VChangeKind::Remove:
        // Replace and Remove keep the old file under a name built from the target's name with
        // ".old.", and have no earlier identity.
        if (!IsUniqueName(change.Aside, name, ".old.") || change.Earlier.IsKnown())
            return "the old file of '" + change.Target + "' is kept under a name the install does not give";
        break;
    case VChangeKind::SetAside:
        // SetAside has an aside name exactly when it has an earlier identity, and that name is
        // built from the target's name plus "_" with ".old.".
        if (change.Aside.empty() != !change.Earlier.IsKnown() ||
            (!change.Aside.empty() && !IsUniqueName(change.Aside, name + "_", ".old.")))
            return "the earlier set-aside file of '" + change.Target +
                   "' is kept under a name the install does "
                   "not give";
        break;
    }
    return std::string();
}

} // namespace

std::string FormatIdentity(const VFileIdentity& identity)
{
    // The inverse of ParseIdentity: "-" when unknown, otherwise five numbers joined by ':'.
    if (!identity.IsKnown())
        return "-";
    return std::to_string(identity.Device) + ":" + std::to_string(identity.Inode) + ":" +
           std::to_string(identity.Size) + ":" + std::to_string(identity.ModifiedSeconds) + ":" +
           std::to_string(identity.ModifiedNanoseconds);
}

VFileIdentity VFileIdentity::OfFile(const struct stat& status)
{
    // Device, inode, size and the modification time to the nanosecond, each cast to the field's
    // type.
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
            static_cast<int64_t>(status.st_size), static_cast<int64_t>(status.st_mtim.tv_sec),
            static_cast<int64_t>(status.st_mtim.tv_nsec)};
}

VFileIdentity VFileIdentity::OfFolder(const struct stat& status)
{
    // Only device and inode are kept for a folder; the other three fields are 0.
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino), 0, 0, 0};
}

std::string FormatJournal(const VInstallJournal& journal)
{
    std::string text;
    // Appends one line: the fields joined by single blanks, then '\n'. The first field is
    // recognized by its address in the initializer list.
    const auto line = [&text](std::initializer_list<std::string_view> fields)
    {
        for (const std::string_view& field : fields)
        {
            if (&field != fields.begin())
                text += ' ';
            text += field;
        }
        text += '\n';
    };
    // The name of a value in a table, or "" for a value the table lacks, which ParseJournal
    // refuses.
    const auto nameOf = [](const auto& names, auto value)
    {
        for (const auto& entry : names)
        {
            if (entry.first == value)
                return entry.second;
        }
        return "";
    };
    line({Heading});
    line({"state", nameOf(StateNames, journal.State)});
    line({"folder", Escape(journal.Folder)});
    line({"folder-id", FormatIdentity(journal.FolderIdentity)});
    line({"made-folder", journal.MadeFolder ? "yes" : "no"});
    line({"backup", Escape(journal.BackupFolder)});
    // The "mkdir" lines come before every "change" line, the only place ParseJournal accepts them.
    for (const std::string& folder : journal.Folders)
        line({"mkdir", Escape(folder)});
    // A change line has eight fields: the word "change", the kind, three escaped names and three
    // identities, matching nextLine(8, ...) in ParseJournal.
    for (const VJournalChange& change : journal.Changes)
        line({"change", nameOf(KindNames, change.Kind), Escape(change.Target), Escape(change.Staged),
              Escape(change.Aside), FormatIdentity(change.Old), FormatIdentity(change.New),
              FormatIdentity(change.Earlier)});
    // The digest covers every byte before its own line, heading included, which is what
    // ParseJournal recomputes over bodySize bytes.
    const std::string digest = HexDigest(text);
    line({"sha256", digest});
    return text;
}

bool ParseJournal(std::string_view text, VInstallJournal& journal, std::string& error)
{
    journal = VInstallJournal();
    const auto fail = [&error](const std::string& reason)
    {
        error = reason;
        return false;
    };
    // The size limit is checked before any hashing.
    if (text.size() > MaxJournalSize)
        return fail("it is too large");
    // The digest line is the last one and covers everything before it.
    const size_t digestLine = text.size() < 2 ? std::string_view::npos : text.rfind('\n', text.size() - 2);
    const size_t bodySize = digestLine == std::string_view::npos ? 0 : digestLine + 1;
    const std::string_view last = text.substr(bodySize);
    // The last line must be exactly "sha256 " plus 64 hex digits plus '\n', which is 72 bytes.
    if (text.empty() || text.back() != '\n' || last.size() != sizeof DigestKey - 1 + DigestHexSize + 1 ||
        last.substr(0, sizeof DigestKey - 1) != DigestKey)
        return fail("it is cut short or damaged");
    // Compared as text, so the hex digits must be in exactly the case that DigestText writes.
    if (last.substr(sizeof DigestKey - 1, DigestHexSize) != HexDigest(text.substr(0, bodySize)))
        return fail("its digest does not match its content");

    // One line at a time, each cut into at most one field more than a line of its kind has.
    size_t next = 0;
    size_t number = 0;
    // Each line is split into at most fields + 1 parts, so a line with one field too many shows a
    // wrong count instead of merging its extras into the last field. Reading stops at bodySize, so
    // the digest line is never read as content; a '\n' is always found because the body ends with
    // one.
    const auto nextLine = [&](size_t fields, std::vector<std::string_view>& parts)
    {
        if (next >= bodySize)
            return false;
        const size_t end = text.find('\n', next);
        parts = SplitFields(text.substr(next, end - next), fields + 1);
        next = end + 1;
        ++number;
        return true;
    };
    std::vector<std::string_view> fields;
    // sizeof Heading counts its terminating NUL, so the first sizeof Heading bytes cover the
    // heading and its '\n', and next starts right after that.
    if (text.substr(0, sizeof Heading) != std::string(Heading) + "\n")
        return fail("it is no install journal");
    next = sizeof Heading;
    ++number;
    // The fixed lines first, in their order.
    const char* const keys[] = {"state", "folder", "folder-id", "made-folder", "backup"};
    std::string_view values[std::size(keys)];
    for (size_t i = 0; i < std::size(keys); ++i)
    {
        // Each fixed line must be present, in this order, with exactly one value.
        if (!nextLine(2, fields) || fields.size() != 2 || fields[0] != keys[i])
            return fail(std::string("its line '") + keys[i] + "' is missing");
        values[i] = fields[1];
    }
    bool stateFound = false;
    for (const auto& [state, name] : StateNames)
    {
        if (values[0] == name)
        {
            journal.State = state;
            stateFound = true;
        }
    }
    if (!stateFound)
        return fail("its state is unknown");
    // The folder must unescape to an absolute path of plain components.
    if (!Unescape(values[1], journal.Folder) || !IsAbsoluteFolder(journal.Folder))
        return fail("its folder is not an absolute path");
    if (!ParseIdentity(values[2], journal.FolderIdentity))
        return fail("its folder's identity is damaged");
    if (values[3] != "yes" && values[3] != "no")
        return fail("it does not tell whether it made its folder");
    journal.MadeFolder = values[3] == "yes";
    // Only a planned journal of an install that makes its own folder may lack the folder's
    // identity, since that folder does not exist yet.
    if (!journal.FolderIdentity.IsKnown() && !(journal.MadeFolder && journal.State == VJournalState::Planned))
        return fail("its folder has no identity");
    // The backup folder only has to be absolute; its components are not checked.
    if (!Unescape(values[4], journal.BackupFolder) || journal.BackupFolder.empty() ||
        journal.BackupFolder.front() != '/')
        return fail("its backup folder is not an absolute path");

    // The targets whose last change so far writes a new file.
    std::set<std::string> written;
    while (nextLine(8, fields))
    {
        // "mkdir" lines count only before the first change; one after it falls through and is
        // reported as a damaged line.
        if (fields.size() == 2 && fields[0] == "mkdir" && journal.Changes.empty())
        {
            std::string folder;
            if (!Unescape(fields[1], folder) || !IsRelativePath(folder))
                return fail("a folder it makes does not lie below its folder");
            journal.Folders.push_back(std::move(folder));
            continue;
        }
        // Every other line must be a change line of exactly eight fields.
        if (fields.size() != 8 || fields[0] != "change")
            return fail("line " + std::to_string(number) + " is damaged");
        VJournalChange change;
        bool kindFound = false;
        for (const auto& [kind, name] : KindNames)
        {
            if (fields[1] == name)
            {
                change.Kind = kind;
                kindFound = true;
            }
        }
        // Any field that fails to parse makes the whole line damaged.
        if (!kindFound || !Unescape(fields[2], change.Target) || !Unescape(fields[3], change.Staged) ||
            !Unescape(fields[4], change.Aside) || !ParseIdentity(fields[5], change.Old) ||
            !ParseIdentity(fields[6], change.New) || !ParseIdentity(fields[7], change.Earlier))
            return fail("line " + std::to_string(number) + " is damaged");
        // A change counts as rewritten when an earlier change of the same target writes a new
        // file.
        if (const std::string reason = CheckChange(change, journal.State, written.count(change.Target) != 0);
            !reason.empty())
            return fail(reason);
        // A removal ends that, so a later New for the same target is checked as a first write.
        if (change.Kind == VChangeKind::Remove)
            written.erase(change.Target);
        else
            written.insert(change.Target);
        journal.Changes.push_back(std::move(change));
    }
    // A journal with the fixed lines and no changes passes.
    return true;
}

std::wstring GetJournalFolder()
{
    return GetProgramFolder() + L"/updatejournal";
}

bool IsJournalName(const std::string& name)
{
    // Journals carry the prefix "install-" and their temporary files the prefix "." (see
    // IsJournalTempName).
    return IsUniqueName(name, JournalBaseName, "install-");
}

bool IsJournalTempName(const std::string& name)
{
    return IsUniqueName(name, JournalBaseName, ".");
}

VJournalFile::~VJournalFile()
{
    // Closing Handle releases the lock held on the current journal version.
    if (Handle >= 0)
        close(Handle);
    if (Folder >= 0)
        close(Folder);
}

int VJournalFile::Write(const std::wstring& folder, const VInstallJournal& journal)
{
    // The folder is opened on the first call only; later calls reuse Folder, whatever folder they
    // pass.
    if (Folder < 0)
    {
        std::string path;
        if (!Ostrolux::Detail::ToSystemPath(folder, path))
            return EINVAL;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const size_t slash = path.rfind('/');
        // The path needs a last component after its final '/': for example
        // "/var/app/updatejournal" gives parent "/var/app" and name "updatejournal".
        if (slash == std::string::npos || slash + 1 == path.size())
            return EINVAL;
        // A folder made here is on the disk before the first journal goes into it.
        const VDescriptor parent(
            open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (parent.Handle < 0)
            return errno;
        // An existing folder (EEXIST) is reused, and PreparePrivateFolder runs on it either way.
        if (const int error = MakeFolderAt(parent.Handle, path.substr(slash + 1));
            error != 0 && error != EEXIST)
            return error;
        if (const int error = Platform::PreparePrivateFolder(path))
            return error;
        // Opened without following a link at the last component. FolderPath is set only after this
        // succeeds, so a failed first call is retried in full next time.
        Folder = open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Folder < 0)
            return errno;
        FolderPath = folder;
    }
    const std::string text = FormatJournal(journal);
    // What a later start would not read is not written.
    if (text.size() > MaxJournalSize)
        return EFBIG;
    std::string temp;
    int handle = -1;
    int error = CreateUniqueName(JournalBaseName, ".", temp,
                                 [&](const std::string& candidate)
                                 {
                                     handle =
                                         openat(Folder, candidate.c_str(),
                                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                                     return handle < 0 ? errno : 0;
                                 });
    if (error != 0)
        return error;
    // Locked before its content is there: a start of the updater passes over a locked journal.
    if (flock(handle, LOCK_EX | LOCK_NB) != 0 || !Platform::WriteAll(handle, text) || fsync(handle) != 0)
    {
        // On failure the temporary file is removed and closed, and the current version and its
        // lock stay as they were.
        error = errno != 0 ? errno : EIO;
        unlinkat(Folder, temp.c_str(), 0);
        close(handle);
        return error;
    }
    InstallCheckpoint("journal-temp");
    const bool first = Name.empty();
    // A first version gets a fresh unique "install-" name through a rename that never replaces
    // another journal; later versions are renamed over their own name in one step.
    if (first)
    {
        error = CreateUniqueName(JournalBaseName, "install-", Name,
                                 [&](const std::string& candidate)
                                 { return RenameNoReplace(Folder, temp, candidate); });
    }
    else if (renameat(Folder, temp.c_str(), Folder, Name.c_str()) != 0)
        error = errno;
    if (error != 0)
    {
        unlinkat(Folder, temp.c_str(), 0);
        close(handle);
        return error;
    }
    // The new version is in place and locked; the lock on the one before goes with it.
    if (Handle >= 0)
        close(Handle);
    Handle = handle;
    // Until the folder is on the disk, a start after a power cut may find this version or the one
    // before: the write has failed. A first version goes again; a later one stays, and the caller
    // changes nothing until a version is known to be on the disk.
    if ((error = SyncFolder(Folder)) != 0)
    {
        WriteLog(Ostrolux::NarrowToWide(
            FileErrorText("Could not write the journal folder to the disk", Path(), error)));
        // A first version that may not be on the disk is removed and forgotten, so the next Write
        // starts over with a new name. A later version is kept and marked Doubtful until a Write
        // syncs the folder or Remove runs.
        if (first)
        {
            unlinkat(Folder, Name.c_str(), 0);
            Name.clear();
            close(Handle);
            Handle = -1;
        }
        else
            Doubtful = true;
        return error;
    }
    Doubtful = false;
    InstallCheckpoint("journal");
    return 0;
}

int VJournalFile::Remove()
{
    // Nothing has been placed, so there is nothing to remove.
    if (Name.empty())
        return 0;
    // A journal that is already gone counts as removed; the folder is then synced so that the
    // removal lasts.
    int error = unlinkat(Folder, Name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
    if (error == 0)
        error = SyncFolder(Folder);
    // The lock and the name are dropped even when removal fails, and Folder stays open for a later
    // Write.
    if (Handle >= 0)
        close(Handle);
    Handle = -1;
    Name.clear();
    Doubtful = false;
    return error;
}

std::wstring VJournalFile::Path() const
{
    // Empty until a version has been placed; otherwise the folder path given to the first Write
    // plus the journal's name.
    return Name.empty() ? std::wstring() : FolderPath + L"/" + Ostrolux::Utf8ToWide(Name);
}
