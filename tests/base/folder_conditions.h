// Folders in the awkward conditions that saving must cope with, made real on this system:
// one that takes no new file, and one whose path is just short enough for the files in it.
#pragma once

#include <string>

namespace testing_support {

// While it lives, no file can be created in the folder, though the files already there
// can still be changed: what an ACL that denies adding files does on Windows. Wine takes
// such an ACL (it only turns it into Unix mode bits), but when it runs as root, as the
// test rig does, nothing applies those bits; the folder is then made immutable from the
// Linux side (chattr +i), which has the same effect for root. `made()` tells whether
// either way worked, `how()` which one.
class FolderTakingNoNewFile {
 public:
  explicit FolderTakingNoNewFile(std::wstring folder);
  ~FolderTakingNoNewFile();
  FolderTakingNoNewFile(const FolderTakingNoNewFile&) = delete;
  FolderTakingNoNewFile& operator=(const FolderTakingNoNewFile&) = delete;

  bool made() const { return !how_.empty(); }
  const std::string& how() const { return how_; }

 private:
  bool RefusesNewFiles() const;

  std::wstring folder_;
  std::string how_;
  bool immutable_ = false;
};

// Makes a folder inside `parent` whose full path has exactly `length` characters.
std::wstring MakeFolderOfLength(const std::wstring& parent, size_t length);

}  // namespace testing_support
