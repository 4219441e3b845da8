// A scratch folder for one test (or one table row): made on construction, removed
// with everything in it at the end of the scope. It can also be the current
// directory for that scope, the way a BBS host runs the door in the node's folder.
#pragma once
#include <string>
#include <string_view>

namespace test_support {

class ScopedTempDir {
 public:
  enum class Enter { kNo, kYes };

  /// A new folder under TMPDIR (else /tmp); with Enter::kYes also the current
  /// directory until the end of the scope. ok() tells whether both worked.
  explicit ScopedTempDir(Enter enter = Enter::kNo);
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  /// The folder was made (and entered, when asked); error() says why not.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  /// The folder, ending in '/'.
  const std::string& path() const { return path_; }
  /// path() + name, for a file or folder inside.
  std::string Sub(std::string_view name) const;
  /// Makes path() + name as a folder (parents too) and returns it ending in '/';
  /// empty when it cannot be made.
  std::string MakeDir(std::string_view name) const;

 private:
  std::string path_;
  std::string old_cwd_;  // empty: the current directory was not changed
  std::string error_;
  bool made_ = false;
};

/// The whole file as bytes; empty when it cannot be read.
std::string ReadFileText(const std::string& path);

}  // namespace test_support
