// The I/O half of the drop files: where the file is, and its bytes. Opening goes
// through Dos::Open, which finds a name in either case and never opens (or waits
// on) a FIFO, a device or a directory; the size is asked before anything is read.
#include "kit/host/drops/drop_reader.h"

#include <array>
#include <memory>
#include <vector>

namespace {

constexpr uint8_t kAttrDirectory = 0x10;  // the DOS directory attribute
// In a directory, the formats that tell the most come first (DOOR32.SYS names the
// host and the line); DORINFO's node digits cover nodes 1 to 10.
constexpr std::array<std::string_view, 3> kFirstNames = {"DOOR32.SYS", "DOOR.SYS", "CHAIN.TXT"};
constexpr std::string_view kDorInfoDigits = "1234567890";

bool IsDirectory(const Dos& dos, const std::string& path) {
  return dos.FindFirst(path, kAttrAll) &&
         !dos.FindFirst(path, static_cast<uint8_t>(kAttrAll & ~kAttrDirectory));
}

std::string InDir(const Dos& dos, std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != dos.PathSeparator() && path.back() != '/') {
    path += dos.PathSeparator();
  }
  return path + std::string(name);
}

std::vector<std::string> NamesInDirectory() {
  std::vector<std::string> names(kFirstNames.begin(), kFirstNames.end());
  for (char digit : kDorInfoDigits) names.push_back(std::string("DORINFO") + digit + ".DEF");
  return names;
}

std::string DirectoryOf(const Dos& dos, std::string_view file) {
  std::string full = dos.FullPath(file);
  size_t slash = full.find_last_of(std::string("/\\") + dos.PathSeparator());
  return slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
}

// The bytes of an open file, at most kMaxDropFileBytes of them.
bool ReadBytes(Dos& dos, FileHandle h, const std::string& path, std::string* bytes,
               std::string* why) {
  uint32_t size = 0;
  uint16_t err = dos.Size(h, &size);
  if (err == kDosOk && size > kMaxDropFileBytes) {
    *why = path + ": " + std::to_string(size) + " bytes, too large for a drop file (64 KiB)";
    return false;
  }
  // Read into room of its own that nothing clears: a drop file fills a page or two of it.
  std::unique_ptr<char[]> room(new char[kMaxDropFileBytes + 1]);
  uint32_t got = 0;
  if (err == kDosOk) err = dos.Read(h, room.get(), kMaxDropFileBytes + 1, &got);
  if (err != kDosOk) {
    *why = path + ": cannot be read (DOS error " + std::to_string(err) + ")";
    return false;
  }
  if (got > kMaxDropFileBytes) {  // it grew since the size was asked
    *why = path + ": too large for a drop file (64 KiB)";
    return false;
  }
  bytes->assign(room.get(), got);
  return true;
}

bool ReadOpen(Dos& dos, FileHandle h, const std::string& path, DropFound* out, std::string* why) {
  std::optional<DropFormat> format = DropFormatForName(path);
  if (!format) {
    *why = path + ": not a drop file's name (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF, CHAIN.TXT)";
    return false;
  }
  std::string bytes;
  if (!ReadBytes(dos, h, path, &bytes, why)) return false;
  DropFound found;
  if (!ParseDropFile(*format, bytes, &found.drop, why)) {
    *why = path + ": " + *why;
    return false;
  }
  if (*format == DropFormat::kDorInfoDef) found.drop.node = DorInfoNode(path);
  found.path = dos.FullPath(path);
  found.directory = DirectoryOf(dos, path);
  *out = std::move(found);
  return true;
}

bool ReadFile(Dos& dos, const std::string& path, DropFound* out, std::string* why) {
  FileHandle h = -1;
  if (dos.Open(path, kModeReadDenyNone, &h) != kDosOk) {
    *why = dos.LastOpenFailure();
    if (why->empty()) *why = path + ": cannot be opened";
    return false;
  }
  bool ok = ReadOpen(dos, h, path, out, why);
  (void)dos.Close(h);
  return ok;
}

bool ReadFromDirectory(Dos& dos, const std::string& dir, DropFound* out, std::string* why) {
  for (const std::string& name : NamesInDirectory()) {
    std::string path = InDir(dos, dir, name);
    if (dos.FindFirst(path, static_cast<uint8_t>(kAttrAll & ~kAttrDirectory))) {
      return ReadFile(dos, path, out, why);
    }
  }
  *why = dir + ": no drop file in it (DOOR32.SYS, DOOR.SYS, CHAIN.TXT, DORINFO1.DEF)";
  return false;
}

}  // namespace

bool ReadDropFile(Dos& dos, std::string_view path, DropFound* out, std::string* why) {
  std::string given(path);
  while (given.size() > 1 && (given.back() == '/' || given.back() == '\\')) given.pop_back();
  if (given.empty()) {
    *why = "no drop file named";
    return false;
  }
  if (IsDirectory(dos, given)) return ReadFromDirectory(dos, given, out, why);
  return ReadFile(dos, given, out, why);
}

std::string DropDirectory(const Dos& dos, std::string_view path) {
  if (!IsDirectory(dos, std::string(path))) return DirectoryOf(dos, path);
  return InDir(dos, dos.FullPath(path), "");
}
