// Test support for the host-file readers, the log and the records: a scratch
// directory that is also the current directory, the real DOS files with an
// environment of the test's own, and the wiring of both into the machine. Header
// only, so the door's record tests can use it too.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "platform/machine.h"
#include "platform/posix/posix_dos.h"

namespace host_test {

/// The real DOS files; GetEnv answers from the test's own table only.
class EnvDos : public PosixDos {
 public:
  EnvDos() : PosixDos(0, nullptr) {}
  bool GetEnv(std::string_view name, std::string* value) const override {
    auto it = env_.find(std::string(name));
    if (it == env_.end()) return false;
    *value = it->second;
    return true;
  }
  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  void UnsetEnv(const std::string& name) { env_.erase(name); }

 private:
  std::map<std::string, std::string> env_;
};

/// A fresh directory, made the current one; the old one is back and the directory
/// gone afterwards.
class ScopedScratchDir {
 public:
  ScopedScratchDir() {
    char tmpl[] = "/tmp/pardavel-host-XXXXXX";
    const char* made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    path_ = made ? made : "/tmp";
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScopedScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScopedScratchDir(const ScopedScratchDir&) = delete;
  ScopedScratchDir& operator=(const ScopedScratchDir&) = delete;

  const std::string& path() const { return path_; }
  /// path/name, for a subdirectory or file inside.
  std::string Sub(const std::string& name) const { return path_ + "/" + name; }
  /// Makes path/name as a directory and returns it with a trailing '/'.
  std::string MakeDir(const std::string& name) const {
    std::filesystem::create_directories(Sub(name));
    return Sub(name) + "/";
  }

 private:
  std::string path_;
  std::filesystem::path old_;
};

/// Wires dos (and optionally more) into the machine for the test's lifetime, with
/// the door state and the open mode reset before and after.
class ScopedMachine {
 public:
  explicit ScopedMachine(const Machine& machine) {
    ResetDoorState();
    SetFileMode(kModeReadDenyNone);
    previous_ = SetMachine(machine);
  }
  ~ScopedMachine() {
    SetMachine(previous_);
    ResetDoorState();
    SetFileMode(kModeReadDenyNone);
  }
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

 private:
  Machine previous_;
};

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace host_test
