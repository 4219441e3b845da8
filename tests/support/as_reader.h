// Running a piece of a test as another process that may only read: the tests run
// as root on the build machines, where no permission bit keeps anything out, so a
// folder the door may only read is tried from a child that has given up root
// (uid and gid 65534, "nobody"). Run as any other user, the child keeps its user.
#pragma once
#include <functional>
#include <string>

namespace test_support {

/// Runs fn in a child process without root; returns what fn returned, or a text
/// beginning "child:" when the child could not run it.
std::string RunAsReader(const std::function<std::string()>& fn);
/// Lets every user reach and read path (a folder: rwxr-xr-x), for the reader.
void OpenForReaders(const std::string& path);

}  // namespace test_support
