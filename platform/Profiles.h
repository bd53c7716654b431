#pragma once
// Whether a file lies in a user's profile, where only that user reaches it (a copy installed for one user, or
// unpacked into that user's Downloads): the folders that decide it, as the system names them, and a path's one
// long form, in which such paths compare.
#include <string>
#include <vector>

namespace profiles {

// The folders that tell whether a file lies in a user's profile, each a full path in its long form.
struct ProfileFolders {
    std::vector<std::wstring> own;     // the running user's: the profile, and its local application data
    std::wstring profiles;             // the folder that holds the users' profiles (C:\Users); empty when unknown
    std::vector<std::wstring> shared;  // folders in it that are no user's profile: Public, the default profile
};

// Whether path, a file's full path in its long form (plain, or with the extended prefix "\\?\"), lies in a user's
// profile: below one of `own`, or below a folder of `profiles` that is none of `shared` (a file directly in
// `profiles` lies in none). Names are compared whole, component by component, and without regard to case, as the
// file system compares them: "C:\Users\Bob2" is not in "C:\Users\Bob". Pure: it asks the system nothing more.
bool InAUsersProfile(const std::wstring& path, const ProfileFolders& folders);

// The running user's folders, as the system names them (the known folders Profile, LocalAppData, UserProfiles and
// Public, and the default profile), each in its long final form (LongFinalPath). A folder the system does not name
// is left out.
ProfileFolders CurrentProfileFolders();

// The path as the file system names the file, at any length: short (8.3) names, links and junctions followed, the
// extended prefix taken off (GetFinalPathNameByHandleW); for a file that cannot be opened, its long name
// (GetLongPathNameW); failing both, its full path.
std::wstring LongFinalPath(const std::wstring& path);

}  // namespace profiles
