#pragma once

// Network shares and UNC paths ("//server/share/rest").
//
// This computer's own shares are its Samba shares: the shares of smb.conf (except [global] and
// printer shares) and the user shares. A UNC path that names this computer by its NetBIOS name and
// one of these shares maps to the shared folder. Linux cannot open a UNC path itself, so a UNC path
// whose server and share are mounted (cifs or smb3 in the mount table) maps to the mount point; and
// the other way round a folder on such a mount has the UNC form of the mounted share.
//
// The share list is read fresh on every use (shares may change while the program runs). Nothing here
// raises: failures give the path unchanged, false or an empty result.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Ostrolux
{

// (share name, local folder) pairs in the order they were found.
using VShareList = std::vector<std::pair<std::wstring, std::wstring>>;

// Where the share and mount information is read. Tests point these at fixture files.
struct VShareSources
{
    std::string SambaConfigFile = "/etc/samba/smb.conf";
    // Used unless smb.conf names another folder with "usershare path".
    std::string UserSharesFolder = "/var/lib/samba/usershares";
    std::string MountInfoFile = "/proc/self/mountinfo";
    // Empty: the NetBIOS name from smb.conf's "netbios name", else from the host name.
    std::wstring ComputerName;
};

// Replaces the sources for the whole process (any thread); VShareSources() restores the defaults.
void SetShareSources(const VShareSources& sources);
VShareSources GetShareSources();

// The local path when the path names a share of this computer or a mounted share, else the path
// unchanged. The remainder after the share keeps its case.
std::wstring UncToLocalPath(const std::wstring& path);
// The UNC form of a folder: a UNC folder itself, a folder on a mounted share, or a folder in one of
// this computer's shares ("//<computer>/<share>/<rest>", the deepest share). True on success.
bool GetUncFolder(const std::wstring& folder, std::wstring& uncFolder);
// The path with its folder replaced by GetUncFolder's; the path unchanged when that fails.
std::wstring LocalToUncPath(const std::wstring& path);
// A UNC path, or a path on a network file system (cifs, smb3, nfs, nfs4, fuse.sshfs, ...).
bool IsNetworkPath(const std::wstring& path);

namespace Detail
{
struct VMount;
}

// The mount table read once, for a caller that tests many paths (a scan tests every file it stores);
// copies share the one table. Default-constructed it holds no mounts.
class VMountTable
{
public:
    // The mount table as it is now.
    static VMountTable Read();
    // IsNetworkPath against this table.
    bool IsNetworkPath(const std::wstring& path) const;

private:
    std::shared_ptr<const std::vector<Detail::VMount>> Mounts;
};
// The NetBIOS name (at most 15 characters, upper-case); empty when it cannot be found.
std::wstring GetLocalComputerName();

// The program's desktop layer shows files in the file manager: one call per folder with the
// folder's files selected. Without a hook nothing happens. An empty function removes the hook.
using VShowFilesHook =
    std::function<void(const std::wstring& folder, const std::vector<std::wstring>& files)>;
void SetShowFilesHook(VShowFilesHook hook);
// Groups the files by folder (GetPathFolder) in folder text order, the files of a folder in list
// order, and calls the hook once for each folder. An empty list does nothing.
void ShowFilesInExplorer(const std::vector<std::wstring>& files);

// This computer's Samba shares (smb.conf, then the user shares). Clears the list first; true when
// the list is not empty afterwards.
bool ReadServerShares(VShareList& list);
// The shares that the legacy registry layout records (HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Windows\CurrentVersion\network\Lanman\<share>" "Path", with file sharing on in
// "System\CurrentControlSet\Services\VxD\VNETSUP" "FileSharing"). Only used where the operating
// system is not of the NT family, which never happens on Linux.
bool ReadLegacyShares(VShareList& list);

} // namespace Ostrolux
