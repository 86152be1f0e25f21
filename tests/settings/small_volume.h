// A small volume that really fills up: a size-limited Linux tmpfs, mounted for the test and
// mapped to a free Wine drive letter while the object lives. It needs the test rig (Wine, a
// folder on Z:, WINEPREFIX) and root rights for mount; `made()` tells whether it worked.
#pragma once

#include <string>

#include "test_support.h"

namespace testing_support {

class SmallVolume {
 public:
  explicit SmallVolume(unsigned kibibytes);
  ~SmallVolume();
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  bool made() const { return !root_.empty(); }
  // Why it could not be made.
  const std::string& failure() const { return failure_; }
  // "X:\", the root of the drive.
  const std::wstring& root() const { return root_; }

 private:
  TempDir mountPoint_;
  std::string unixMountPoint_;
  std::string driveLink_;
  bool mounted_ = false;
  std::wstring root_;
  std::string failure_;
};

// Writes a file of zeros in the folder until the volume holds no more, then gives back
// `spare` bytes by cutting the file's end (rounded by the volume to its blocks). The file's
// path.
std::wstring FillVolume(const std::wstring& folder, unsigned spare);

}  // namespace testing_support
