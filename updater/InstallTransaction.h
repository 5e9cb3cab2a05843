#pragma once

// The changes that one install makes below a product folder, made so that they can be undone.
//
// Every path below the folder is reached from a descriptor of the folder, one folder at a time,
// without following a link; folders are made, files written and renamed with the *at calls on
// those descriptors, so a link inside the product folder never leads a write outside it. New files
// are written beside their targets under temporary names (VReplacingFile) and only staged; Commit
// then puts them in place one after the other, keeping each old file aside in its own folder (a hard
// link, else a rename), so that Rollback can rename it back. Finish removes what was kept aside once
// the whole install has succeeded. A transaction that is neither finished nor rolled back is rolled
// back by its destructor.
//
// Targets are absolute paths below the folder as ResolveInsideFolder gives them. UI thread.

#include "updater/InstallFiles.h"

#include <memory>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

class VInstallTransaction
{
public:
    // Opens the product folder (its own path may hold links), making its last level when it is
    // missing (Rollback removes it again); Error is the errno value when it cannot be opened.
    explicit VInstallTransaction(const std::wstring& folder);
    ~VInstallTransaction();
    VInstallTransaction(const VInstallTransaction&) = delete;
    VInstallTransaction& operator=(const VInstallTransaction&) = delete;

    int Error() const { return OpenError; }

    // Why the target cannot be written, empty when it can: it lies below the folder, every folder on
    // the way that exists is a folder and no link, and the target is missing or a regular file (a
    // folder when isFolder).
    std::wstring CheckTarget(const std::wstring& target, bool isFolder) const;
    // The target's path relative to the folder ("a/b.dll"), empty when it does not lie below it.
    std::wstring RelativePath(const std::wstring& target) const;
    // The target is a regular file (a link is not followed).
    bool IsFile(const std::wstring& target) const;
    // The mode an installed file gets (InstalledFileMode).
    mode_t InstalledMode(const std::wstring& target, bool executable) const;

    // Makes the folder (below the folder, or the folder itself) with the missing folders above it
    // when parents, else only its last level. Returns 0 or the errno value.
    int MakeFolder(const std::wstring& folder, bool parents);
    // Copies the existing target to the new file backup, a path outside the product folder
    // (CopyToNewFile), once: a target backed up before in this install keeps that copy of the file as
    // it was. Returns 0 or the errno value.
    int BackUp(const std::wstring& target, const std::wstring& backup);
    // A new file for the target, in the target's folder (which exists); its Error tells whether it was
    // made.
    std::unique_ptr<VReplacingFile> Create(const std::wstring& target) const;
    // Takes the finished file to be put in place of target by Commit. With setAside the old target is
    // renamed to its name + "_" and stays there (the running updater's executable).
    bool Stage(VReplacingFile& file, const std::wstring& target, bool setAside);
    // The existing target goes at Commit.
    void StageRemoval(const std::wstring& target);

    // Puts the staged changes in place in the order they were staged. False, with the target and the
    // errno value of the first that failed, when one cannot be; what was done before stays until
    // Rollback. The log tells what was done.
    bool Commit(std::wstring& failedTarget, int& error);
    // Keeps the committed install: the old files kept aside go.
    void Finish();
    // Undoes everything this transaction did, last first: old files renamed back, new files,
    // temporary files and made folders removed. Returns the targets that could not be put back.
    std::vector<std::wstring> Rollback();

private:
    // What a target is below the folder: its folder (relative, "" for the folder itself) and name.
    struct VPlace
    {
        std::string Folder;
        std::string Name;
    };
    enum class VStepKind
    {
        // Folder/Name was made by this transaction: removed.
        Made,
        // Folder/Name was moved to Folder/Aside: renamed back over whatever is there now.
        Moved,
    };
    struct VStep
    {
        VStepKind Kind;
        VPlace Place;
        std::string Aside;
        bool IsFolder = false;
        // A temporary name of this transaction, which Finish removes (not the updater's set-aside).
        bool RemoveAtFinish = false;
        std::wstring Target;
    };
    struct VStaged
    {
        VPlace Place;
        std::wstring Target;
        // The finished temporary file; empty for a removal, and once it is in place.
        std::string Temp;
        bool SetAside = false;
    };

    bool PlaceOf(const std::wstring& target, VPlace& place) const;
    // Opens the folder below the product folder without following links; -1 with errno set.
    int OpenFolder(const std::string& relative) const;
    // Puts one staged change in place; 0 or the errno value.
    int CommitOne(VStaged& staged);
    // Moves folder/name to a new temporary name beside it (a hard link where the file system allows,
    // so that the name never goes missing; the caller then replaces or removes the name). Returns 0
    // or the errno value, with the new name in aside and whether it was linked.
    int KeepAside(int folder, const std::string& name, std::string& aside, bool& linked);
    static void Log(const std::wstring& text);

    int Root = -1;
    int OpenError = 0;
    std::wstring RootPath;
    std::vector<VStaged> Staged;
    std::vector<VStep> Steps;
    std::set<std::wstring> BackedUp;
    // The product folder was made by this transaction.
    bool MadeRoot = false;
    bool Done = false;
};
