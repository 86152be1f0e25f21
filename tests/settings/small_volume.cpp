/*
 * Gives a test a tiny drive by mounting a tmpfs on a temporary folder, linking a Wine drive letter
 * to it and, on request, filling it up. The constructor stops at the first step that fails,
 * leaving root_ empty and the reason in failure_. The destructor undoes only what driveLink_ and
 * mounted_ record.
 */
#include "small_volume.h"

#include <windows.h>

#include <cctype>
#include <vector>

#include "e2e_support.h"

namespace testing_support {

namespace {

bool RunsOk(const std::string& program, const std::string& arguments) {
  try {
    return e2e::runUnix(program, arguments) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

std::string UnixPathOnZ(const std::wstring& path) {
  // `Z:\tmp\t1` becomes `/tmp/t1`; a path on another drive gives an empty string, which the
  // constructor treats as failure.
  if (path.size() < 2 || (path[0] != L'Z' && path[0] != L'z') || path[1] != L':') return {};
  std::string unix = e2e::narrow(path.substr(2));
  for (char& c : unix)
    if (c == '\\') c = '/';
  return unix;
}

}  // namespace

SmallVolume::SmallVolume(unsigned kibibytes) {
  const auto prefix = getEnv(L"WINEPREFIX");
  unixMountPoint_ = UnixPathOnZ(mountPoint_.path());
  if (!prefix || unixMountPoint_.empty()) {
    failure_ = "not under the test rig's Wine";
    return;
  }
  // A drive letter that nothing uses yet, from the end of the alphabet.
  const DWORD used = GetLogicalDrives();
  wchar_t letter = 0;
  // Bit 0 of the mask is A:, so Y: is bit 24 and K:, the last one tried, bit 10.
  for (wchar_t candidate = L'Y'; candidate >= L'K' && !letter; --candidate)
    if (!(used & (1u << (candidate - L'A')))) letter = candidate;
  if (!letter) {
    failure_ = "no free drive letter";
    return;
  }
  if (!RunsOk("/usr/bin/mount", "-t tmpfs -o size=" + std::to_string(kibibytes) +
                                    "k quillane-small '" + unixMountPoint_ + "'")) {
    failure_ = "mount refused a tmpfs (not root?)";
    return;
  }
  // Set before the later steps, so that the destructor unmounts even if one of them fails.
  mounted_ = true;
  driveLink_ = e2e::narrow(*prefix) + "/dosdevices/" +
               static_cast<char>(std::tolower(static_cast<char>(letter))) + ":";
  if (!RunsOk("/usr/bin/ln", "-sfn '" + unixMountPoint_ + "' '" + driveLink_ + "'")) {
    failure_ = "cannot map a drive letter";
    driveLink_.clear();
    return;
  }
  const std::wstring root = std::wstring(1, letter) + L":\\";
  if (GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES) {
    failure_ = "Wine does not see the new drive";
    return;
  }
  root_ = root;
}

SmallVolume::~SmallVolume() {
  // The link goes first, then the mount; mountPoint_ deletes its folder only after this body, when
  // nothing is mounted there.
  if (!driveLink_.empty()) RunsOk("/usr/bin/rm", "-f '" + driveLink_ + "'");
  if (mounted_) RunsOk("/usr/bin/umount", "'" + unixMountPoint_ + "'");
}

std::wstring FillVolume(const std::wstring& folder, unsigned spare) {
  const std::wstring path = folder + L"\\filler.bin";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  const std::vector<char> zeros(4096, 0);
  // Halving from 4096 down to 1 uses up space too small for a larger write.
  for (DWORD chunk = 4096; chunk > 0; chunk /= 2) {
    DWORD written = 0;
    while (WriteFile(file, zeros.data(), chunk, &written, nullptr) && written == chunk) {
    }
  }
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  if (spare > 0) {
    // A size of 65536 with 5000 spare becomes 60536; a spare beyond the size empties the file.
    size.QuadPart = size.QuadPart > spare ? size.QuadPart - spare : 0;
    SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
  }
  CloseHandle(file);
  return path;
}

}  // namespace testing_support
