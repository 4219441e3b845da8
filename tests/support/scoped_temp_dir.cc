// ScopedTempDir: mkdtemp, an optional chdir, and the clean-up. No test framework
// here: the benchmarks use it too.
#include "tests/support/scoped_temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace test_support {

// Makes a scratch folder that lives as long as its object. The constructor picks a base, lets
// mkdtemp create the folder and may enter it; Sub and MakeDir build names on path_, which ends in
// '/' even after a failure. The destructor goes by old_cwd_ and made_, so it undoes only what was
// recorded.
ScopedTempDir::ScopedTempDir(Enter enter) {
  const char* tmp = getenv("TMPDIR");
  std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();  // one slash, as getcwd has it
  std::string pattern = base + "/pardavel-test-XXXXXX";
  // mkdtemp replaces the six X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot make a scratch folder from " + pattern;
    path_ = "/nonexistent-scratch/";
    return;
  }
  made_ = true;
  path_ = pattern + "/";
  if (enter == Enter::kYes) {
    std::error_code ec;
    old_cwd_ = std::filesystem::current_path(ec).string();
    std::filesystem::current_path(path_, ec);
    if (ec) error_ = "cannot enter " + path_ + ": " + ec.message();
  }
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // Going back comes first: a path_ built from a relative TMPDIR resolves only from the old
  // directory.
  if (!old_cwd_.empty()) std::filesystem::current_path(old_cwd_, ec);
  if (made_) std::filesystem::remove_all(path_, ec);
}

std::string ScopedTempDir::Sub(std::string_view name) const { return path_ + std::string(name); }

std::string ScopedTempDir::MakeDir(std::string_view name) const {
  std::error_code ec;
  std::filesystem::create_directories(Sub(name), ec);
  if (ec) return std::string();
  std::string dir = Sub(name);
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test_support
