/*
 * Makes a folder refuse new files, first with an access list and then, on Wine's Z: drive, with
 * the Linux immutable flag, and undoes both on destruction. Each attempt is proved by trying to
 * create a file, since a call that succeeds may still change nothing. A separate helper builds a
 * folder whose path has a given length.
 */
#include "folder_conditions.h"

#include <windows.h>
#include <sddl.h>

#include <stdexcept>

#include "e2e_support.h"

namespace testing_support {

namespace {

// Everyone may do anything but add a file; the files already there keep their own rights.
constexpr wchar_t kNoNewFiles[] = L"D:P(D;;0x2;;;WD)(A;OICI;FA;;;WD)";
constexpr wchar_t kEverything[] = L"D:(A;OICI;FA;;;WD)";

bool SetAcl(const std::wstring& folder, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr))
    return false;
  const bool set = SetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  return set;
}

// The Linux path of a folder on Wine's Z: drive; empty for any other.
std::string UnixPath(const std::wstring& folder) {
  if (folder.rfind(L"Z:", 0) != 0 && folder.rfind(L"z:", 0) != 0) return {};
  std::string path = e2e::narrow(folder.substr(2));
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool Chattr(const std::string& flag, const std::string& unixPath) {
  try {
    return e2e::runUnix("/usr/bin/chattr", flag + " '" + unixPath + "'") == 0;
  } catch (const std::exception&) {
    return false;  // not under Wine, or no such program
  }
}

}  // namespace

FolderTakingNoNewFile::FolderTakingNoNewFile(std::wstring folder) : folder_(std::move(folder)) {
  if (SetAcl(folder_, kNoNewFiles) && RefusesNewFiles()) {
    how_ = "ACL";
    return;
  }
  const std::string unixPath = UnixPath(folder_);
  if (!unixPath.empty() && Chattr("+i", unixPath)) {
    // Noted before the probe, so that the destructor clears the flag even when the folder still
    // takes files.
    immutable_ = true;
    if (RefusesNewFiles()) how_ = "immutable";
  }
}

FolderTakingNoNewFile::~FolderTakingNoNewFile() {
  // The flag goes first, because an immutable folder accepts no change of its rights.
  if (immutable_) Chattr("-i", UnixPath(folder_));
  SetAcl(folder_, kEverything);
}

bool FolderTakingNoNewFile::RefusesNewFiles() const {
  const std::wstring probe = folder_ + L"\\probe.new";
  // CREATE_NEW also fails on an existing file, so a leftover probe would look like a refusal;
  // hence the delete below.
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  CloseHandle(file);
  DeleteFileW(probe.c_str());
  return false;
}

std::wstring MakeFolderOfLength(const std::wstring& parent, size_t length) {
  std::wstring folder = parent + L"\\";
  // An equal length is refused too, as no character would be left for the name.
  if (folder.size() >= length) throw std::invalid_argument("the parent folder is too long");
  folder += std::wstring(length - folder.size(), L'd');
  if (!CreateDirectoryW(folder.c_str(), nullptr))
    throw std::runtime_error("cannot make a folder of that length");
  return folder;
}

}  // namespace testing_support
