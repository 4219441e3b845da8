// DOS files on POSIX. Paths: drive letters through PARDAVEL_DRIVE_<letter>,
// backslashes as slashes, absolute, "." and ".." resolved. Names: looked up without
// regard to case, an exact match first. Files: open modes as POSIX access, errno
// turned into DOS error codes here and nowhere else. Search: DOS wildcards.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/mapped_copy.h"
#include "platform/posix/posix_dos.h"

extern char** environ;

namespace {

constexpr uint16_t kDosInvalidAccess = 12;  // an open-mode byte DOS does not know
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;

// The file-system half of the error mapping; each call names its own fallback.
uint16_t DosErrorFromErrno(int err, uint16_t fallback) {
  switch (err) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    default: return fallback;
  }
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string CurrentDir() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return "/";
  return buf;
}

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t next = path.find('/', i);
    if (next == std::string_view::npos) next = path.size();
    if (next > i) parts.emplace_back(path.substr(i, next - i));
    i = next + 1;
  }
  return parts;
}

// "." and ".." resolved on the text alone; ".." at the root stays at the root. One
// pass over the parts, each appended or taken back in place.
std::string Normalize(std::string_view absolute) {
  std::string out;
  out.reserve(absolute.size() + 1);
  size_t i = 0;
  while (i < absolute.size()) {
    size_t next = absolute.find('/', i);
    if (next == std::string_view::npos) next = absolute.size();
    const std::string_view part = absolute.substr(i, next - i);
    i = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      out.resize(out.empty() ? 0 : out.rfind('/'));
      continue;
    }
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

// Calls visit(name) for each entry of dir but "." and ".." until it answers false;
// false when the directory does not open. Read straight into a buffer on the
// stack: no allocation and no look at the directory's size, as opendir takes.
template <typename Visit>
bool ScanDir(const std::string& dir, Visit visit) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  alignas(dirent64) char buf[4096];
  bool more = true;
  while (more) {
    const ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n && more;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + at);
      at += e->d_reclen;
      const std::string_view entry = e->d_name;
      if (entry != "." && entry != "..") more = visit(entry);
    }
  }
  close(fd);
  return true;
}

// What a look through a directory for a name found.
enum class Look { kNoDirectory, kNone, kFound };

// The entry of dir whose name equals name without regard to case; of several, the
// first in byte order, so the choice never depends on the directory's order. An
// entry spelled exactly as name is that name itself (*exact): the caller keeps it.
Look FindNoCase(const std::string& dir, std::string_view name, std::string* found,
                bool* exact = nullptr) {
  bool any = false;
  bool same = false;
  const bool opened = ScanDir(dir, [&](std::string_view entry) {
    if (!SameNoCase(entry, name)) return true;
    if (entry == name) same = true;
    if (!any || entry < *found) *found = std::string(entry);
    any = true;
    return true;
  });
  if (exact != nullptr) *exact = same;
  if (!opened) return Look::kNoDirectory;
  return any ? Look::kFound : Look::kNone;
}

// path with its last part in capitals, the spelling DOS programs give their files.
std::string CapitalLastPart(const std::string& path) {
  std::string caps = path;
  for (size_t i = caps.rfind('/') + 1; i < caps.size(); ++i) caps[i] = AsciiUpper(caps[i]);
  return caps;
}

bool NameExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, std::string_view name) {
  return (dir == "/" ? std::string() : dir) + "/" + std::string(name);
}

// '*' any run, '?' one character or nothing at the end of the part; no case.
bool MatchPart(std::string_view pat, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || AsciiUpper(pat[p]) == AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pat.size() && (pat[p] == '*' || pat[p] == '?')) ++p;
  return p == pat.size();
}

// Name and extension, split at the last dot; a leading dot belongs to the name.
std::pair<std::string_view, std::string_view> SplitExt(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, std::string_view()};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// DOS matching carried over to long names: name and extension are matched
// separately, so "*.*" finds every entry and "*" only entries without a dot.
bool MatchDosName(std::string_view pattern, std::string_view entry) {
  auto [pat_name, pat_ext] = SplitExt(pattern);
  auto [ent_name, ent_ext] = SplitExt(entry);
  return MatchPart(pat_name, ent_name) && MatchPart(pat_ext, ent_ext);
}

uint8_t EntryAttributes(const std::string& path, std::string_view name) {
  uint8_t attrs = 0;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) attrs |= kAttrDirectory;
  if (!name.empty() && name[0] == '.') attrs |= kAttrHidden;
  return attrs;
}

// Like DOS: plain and read-only entries are always found; hidden, system and
// directory entries only when the mask allows them. There are no volume labels.
bool AttributesAllowed(uint8_t attrs, uint8_t mask) {
  uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory;
  return (attrs & special & ~mask) == 0;
}

// The entry at path (named name) is there, and the mask allows it: one stat, or,
// for a link that leads nowhere, the look at the link itself.
bool PlainNameAllowed(const std::string& path, std::string_view name, uint8_t mask) {
  struct stat st;
  uint8_t attrs = 0;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) attrs |= kAttrDirectory;
  } else if (!NameExists(path)) {
    return false;
  }
  if (!name.empty() && name[0] == '.') attrs |= kAttrHidden;
  return AttributesAllowed(attrs, mask);
}

bool AccessFlags(uint8_t mode, int* flags) {
  int access = mode & 7;
  int sharing = (mode >> 4) & 7;
  if (access > 2 || sharing > 4) return false;
  *flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  return true;
}

// A missing file in a missing directory is "path not found", as on DOS.
uint16_t OpenError(int err, const std::string& host) {
  if (err != ENOENT) return DosErrorFromErrno(err, kDosAccessDenied);
  size_t slash = host.rfind('/');
  std::string dir = slash == 0 ? "/" : host.substr(0, slash);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  return kDosFileNotFound;
}

// One open that never waits: O_NONBLOCK, which a regular file ignores, so that not
// even a FIFO under a host file's name holds the door in open() or a read; a
// hang-up ends the retries after a signal.
int OpenNoWait(const std::string& host, int flags, int* err) {
  int fd = -1;
  do {
    fd = open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR && !HangupSeen());
  if (fd < 0) *err = errno;
  return fd;
}

// The name as given is not there (or is a link that leads nowhere): each part
// looked up without regard to case, the last one first, where the rest is most
// often right already. What is not found stays as given (a file to create).
std::string ResolveMissing(const std::string& mapped) {
  const size_t slash = mapped.rfind('/');
  if (slash != std::string::npos && slash > 0 && slash + 1 < mapped.size()) {
    const std::string dir = mapped.substr(0, slash);
    const std::string_view name = std::string_view(mapped).substr(slash + 1);
    std::string found;
    bool exact = false;
    const Look look = FindNoCase(dir, name, &found, &exact);
    if (look == Look::kNone || (look == Look::kFound && exact)) return mapped;
    if (look == Look::kFound) return Join(dir, found);
  }
  std::vector<std::string> parts = Components(mapped);
  std::string cur = "/";
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string exact = Join(cur, parts[i]);
    std::string found;
    if (NameExists(exact)) {
      cur = exact;
    } else if (FindNoCase(cur, parts[i], &found) == Look::kFound) {
      cur = Join(cur, found);
    } else {
      for (size_t j = i; j < parts.size(); ++j) cur = Join(cur, parts[j]);
      break;
    }
  }
  return cur;
}

// EBADF on a descriptor that is open means the open mode does not allow the call:
// DOS answers that with "access denied".
uint16_t HandleError(FileHandle h, int err, uint16_t fallback) {
  if (err == EBADF && fcntl(h, F_GETFD) != -1) return kDosAccessDenied;
  return DosErrorFromErrno(err, fallback);
}

uint32_t Clamp32(off_t v) {
  if (v < 0) return 0;
  return static_cast<uint64_t>(v) > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

}  // namespace

PosixDos::PosixDos(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_tail_ += ' ';
    command_tail_ += argv[i];
    arguments_.emplace_back(argv[i]);
  }
}

std::string PosixDos::MapPath(std::string_view path) const {
  std::string p(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (p.size() >= 2 && IsDriveLetter(p[0]) && p[1] == ':') {
    // Each drive's current directory is its root, and ".." never climbs above it.
    // An unmapped drive is the host's root: C:\RA\ without PARDAVEL_DRIVE_C is /RA.
    std::string root;
    std::string name = "PARDAVEL_DRIVE_";
    name += AsciiUpper(p[0]);
    if (!GetEnv(name, &root) || root.empty()) root = "/";
    if (root[0] != '/') root = CurrentDir() + "/" + root;
    std::string inside = Normalize("/" + p.substr(2));
    return Normalize(Normalize(root) + inside);
  }
  if (p.empty() || p[0] != '/') p = CurrentDir() + "/" + p;
  return Normalize(p);
}

std::string PosixDos::ResolveExisting(std::string_view path) const {
  struct stat st;
  bool seen = false;
  return ResolveLooking(path, &st, &seen);
}

std::string PosixDos::ResolveLooking(std::string_view path, struct stat* st, bool* seen) const {
  std::string mapped = MapPath(path);
  // The common case, the name as it stands on disk, costs one call that also says
  // what it names. A name that is only a dangling link is left to the look below.
  *seen = stat(mapped.c_str(), st) == 0;
  if (*seen) return mapped;
  return ResolveMissing(mapped);
}

// DOS files are files: a directory, FIFO, device or socket under a host file's name
// is refused like a file that cannot be opened. The name as given is opened at once
// (the open says whether it is there), then its spelling in capitals, the one DOS
// programs give their files and, of the names that differ only in case, the first
// in byte order; only then is the directory looked through. One fstat of what
// opened says whether it is a regular file, and is kept for the first size asked
// (fresh_). *failure (when given) gets the host path and the system's words.
uint16_t PosixDos::OpenResolved(std::string_view path, int flags, FileHandle* out,
                                std::string* failure) {
  *out = -1;
  fresh_fd_ = -1;
  const std::string mapped = MapPath(path);
  const int existing = flags & ~O_CREAT;
  std::string host = mapped;
  int err = 0;
  int fd = OpenNoWait(mapped, existing, &err);
  if (fd < 0 && err == ENOENT) {
    const std::string caps = CapitalLastPart(mapped);
    int caps_err = 0;
    // Not where the open truncates: a capitals file opened in vain would be cut.
    const bool try_caps = caps != mapped && (flags & O_TRUNC) == 0;
    const int caps_fd = try_caps ? OpenNoWait(caps, existing, &caps_err) : -1;
    const bool caps_there = try_caps && (caps_fd >= 0 || caps_err != ENOENT);
    if (caps_there && !NameExists(mapped)) {  // a link as given, even a dangling one, wins
      host = caps;
      fd = caps_fd;
      err = caps_err;
    } else {
      if (caps_fd >= 0) close(caps_fd);
      host = ResolveMissing(mapped);
      if (host != mapped || existing != flags) fd = OpenNoWait(host, flags, &err);
    }
  }
  if (fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
      err = errno;
    } else if (!S_ISREG(st.st_mode)) {
      err = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    } else {
      fresh_fd_ = fd;
      fresh_ = st;
      *out = fd;
      return kDosOk;
    }
    close(fd);
  }
  if (failure != nullptr) {
    *failure = host + ": " + (err == ENXIO ? "not a regular file" : std::strerror(err));
  }
  const bool not_a_file = err == EISDIR || err == ENXIO;
  return not_a_file ? static_cast<uint16_t>(kDosAccessDenied) : OpenError(err, host);
}

bool PosixDos::TakeFresh(FileHandle h, struct stat* st) {
  if (h != fresh_fd_ || h < 0) return false;
  *st = fresh_;
  fresh_fd_ = -1;
  return true;
}

uint16_t PosixDos::Open(std::string_view path, uint8_t mode, FileHandle* out) {
  *out = -1;
  int flags = 0;
  if (!AccessFlags(mode, &flags)) {
    last_open_failure_ = MapPath(path) + ": open mode " + std::to_string(mode) + " unknown";
    return kDosInvalidAccess;
  }
  return OpenResolved(path, flags, out, &last_open_failure_);
}

uint16_t PosixDos::OpenAppend(std::string_view path, uint8_t mode, FileHandle* out) {
  *out = -1;
  int flags = 0;
  if (!AccessFlags(mode, &flags)) return kDosInvalidAccess;
  // A missing file is made, never truncated: two nodes that both find no log
  // must not wipe each other's first lines.
  if (flags != O_RDONLY) flags |= O_CREAT;
  return OpenResolved(path, flags | O_APPEND, out, nullptr);
}

uint16_t PosixDos::Create(std::string_view path, FileHandle* out) {
  return OpenResolved(path, O_RDWR | O_CREAT | O_TRUNC, out, nullptr);
}

uint16_t PosixDos::Read(FileHandle h, void* buf, uint32_t n, uint32_t* got) {
  fresh_fd_ = -1;
  auto* bytes = static_cast<uint8_t*>(buf);
  uint32_t done = 0;
  uint16_t result = kDosOk;
  while (done < n) {
    ssize_t r = read(h, bytes + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && done == 0) result = HandleError(h, errno, kDosReadFault);
    if (r <= 0) break;
    done += static_cast<uint32_t>(r);
  }
  // What lies past *got is left as it was: a reader goes by *got, and a block of
  // 64 KiB that a short file fills a little of is not zeroed (and touched) whole.
  *got = done;
  return result;
}

uint16_t PosixDos::Write(FileHandle h, const void* buf, uint32_t n, uint32_t* put) {
  *put = 0;
  fresh_fd_ = -1;
  if (n == 0) {
    int fl = fcntl(h, F_GETFL);
    if (fl >= 0 && (fl & O_ACCMODE) == O_RDONLY) return kDosAccessDenied;
    off_t at = lseek(h, 0, SEEK_CUR);
    if (at < 0 || ftruncate(h, at) != 0) return HandleError(h, errno, kDosWriteFault);
    return kDosOk;
  }
  const auto* bytes = static_cast<const uint8_t*>(buf);
  int failure = 0;
  const auto done = static_cast<uint32_t>(WriteWhole(h, bytes, n, WhenFull::kGiveUp, &failure));
  *put = done;
  // Part of the data written is a short write (a full disk), as on DOS.
  if (done == 0 && failure != 0) return HandleError(h, failure, kDosWriteFault);
  return kDosOk;
}

uint16_t PosixDos::Seek(FileHandle h, uint32_t offset) {
  fresh_fd_ = -1;
  if (lseek(h, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return DosErrorFromErrno(errno, kDosInvalidFunction);
  }
  return kDosOk;
}

uint16_t PosixDos::Position(FileHandle h, uint32_t* offset) {
  off_t at = lseek(h, 0, SEEK_CUR);
  *offset = Clamp32(at);
  if (at < 0) return DosErrorFromErrno(errno, kDosInvalidFunction);
  return kDosOk;
}

uint16_t PosixDos::Size(FileHandle h, uint32_t* size) {
  struct stat st;
  *size = 0;
  if (!TakeFresh(h, &st) && fstat(h, &st) != 0) return DosErrorFromErrno(errno, kDosInvalidHandle);
  *size = Clamp32(st.st_size);
  return kDosOk;
}

// Only what fstat says is there is mapped and copied; a file that shrinks between
// that look and the copy faults the copy, which is then done again by reading.
uint16_t PosixDos::ReadRecordRanges(FileHandle h, uint32_t offset, uint32_t stride, uint32_t count,
                                    const RecordRange* ranges, uint32_t range_count, uint8_t* into,
                                    uint32_t* records) {
  *records = 0;
  struct stat st;
  if (stride == 0 || (!TakeFresh(h, &st) && fstat(h, &st) != 0) || !S_ISREG(st.st_mode)) {
    return Dos::ReadRecordRanges(h, offset, stride, count, ranges, range_count, into, records);
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  if (offset >= size) return kDosOk;
  const auto whole = static_cast<uint32_t>(std::min<uint64_t>(count, (size - offset) / stride));
  if (whole == 0) return kDosOk;
  const uint8_t* bytes =
      mappings_.MappedTo(h, static_cast<size_t>(size), static_cast<uint64_t>(st.st_dev),
                         static_cast<uint64_t>(st.st_ino));
  if (bytes == nullptr ||
      !CopyRangesFromMapping(into, bytes + offset, stride, whole, ranges, range_count)) {
    mappings_.Unmap(h);
    return Dos::ReadRecordRanges(h, offset, stride, count, ranges, range_count, into, records);
  }
  *records = whole;
  return kDosOk;
}

uint16_t PosixDos::View(FileHandle h, uint32_t offset, uint32_t n, const uint8_t** bytes,
                        uint32_t* got) {
  *bytes = nullptr;
  *got = 0;
  struct stat st;
  if (!TakeFresh(h, &st) && fstat(h, &st) != 0) return DosErrorFromErrno(errno, kDosInvalidHandle);
  if (!S_ISREG(st.st_mode)) {
    window_.Drop();
    return Dos::View(h, offset, n, bytes, got);
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  if (offset >= size) return kDosOk;
  const uint8_t* at = window_.Map(h, size, static_cast<uint64_t>(st.st_dev),
                                  static_cast<uint64_t>(st.st_ino), offset, n);
  if (at == nullptr) return Dos::View(h, offset, n, bytes, got);
  *bytes = at;
  *got = static_cast<uint32_t>(std::min<uint64_t>(n, size - offset));
  return kDosOk;
}

bool PosixDos::ViewStillReaches(FileHandle h, uint32_t end) {
  return h != window_.fd() || window_.Reaches(end);
}

Dos::ViewFaults PosixDos::ViewFaultWatch() const { return {ViewFaultCounter(), ViewPageSize()}; }

uint16_t PosixDos::Close(FileHandle h) {
  fresh_fd_ = -1;
  if (h == window_.fd()) window_.Drop();
  mappings_.Unmap(h);
  // Linux frees the descriptor even when close is interrupted: never retry.
  if (close(h) != 0 && errno == EBADF) return kDosInvalidHandle;
  return kDosOk;
}

bool PosixDos::GetEnv(std::string_view name, std::string* value) const {
  std::string key(name);
  if (const char* exact = getenv(key.c_str())) {
    *value = exact;
    return true;
  }
  // DOS names are case-insensitive: "ComSpec" finds COMSPEC.
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string_view::npos && SameNoCase(entry.substr(0, eq), name)) {
      *value = std::string(entry.substr(eq + 1));
      return true;
    }
  }
  return false;
}

std::string PosixDos::FullPath(std::string_view path) const { return MapPath(path); }

bool PosixDos::FindFirst(std::string_view pattern, uint8_t attr_mask) const {
  if (pattern.empty() || attr_mask == kAttrVolume) return false;
  char last = pattern.back();
  if (last == '\\' || last == '/' || last == ':') return false;  // no name to search
  std::string mapped = MapPath(pattern);
  if (mapped == "/") return false;
  size_t slash = mapped.rfind('/');
  std::string_view name = std::string_view(mapped).substr(slash + 1);
  // A plain name that is there as written needs no look through the directory, and
  // one look tells what it is.
  const bool plain = name.find_first_of("*?") == std::string_view::npos;
  if (plain && PlainNameAllowed(mapped, name, attr_mask)) return true;
  const std::string given_dir = slash == 0 ? "/" : mapped.substr(0, slash);
  std::string dir = ResolveExisting(given_dir);
  if (plain && dir != given_dir && PlainNameAllowed(Join(dir, name), name, attr_mask)) return true;
  bool any = false;
  ScanDir(dir, [&](std::string_view entry) {
    any = MatchDosName(name, entry) &&
          AttributesAllowed(EntryAttributes(Join(dir, entry), entry), attr_mask);
    return !any;
  });
  return any;
}
