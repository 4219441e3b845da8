// Reading a file of records in blocks. A block is at most 1 MiB of whole records
// (these records are 5-10 times RemoteAccess's: a block holds a thousand or so, so the
// locks and looks at the file's size are few a user) and ends where the file ends at
// that moment, so users another node adds still come; one that shrank ends the list.
// A block read ahead before the door waited is read again. Locks, by the host's kind:
//  - record locks: one read lock over the block's records (a writer of any of them
//    holds it off), waited for up to a second; if the host outlasts that, until the
//    next wait each record is tried on its own without waiting and one still held
//    is passed over;
//  - a whole-file lock: taken for one block, waited for up to a second; if the host
//    outlasts that, until the next wait blocks are read without it, as below;
//  - no lock (the host takes none): a block counts when two reads of it agree;
//    records that differ across several reads are passed over.
// Where the machine shows the file in place (a view), each record of the block is
// parsed where it lies (while the lock is held; with no lock, the whole block twice,
// each user the same both times) and only its texts are kept, copied out; the view is
// looked at again after the block, so a file cut meanwhile, or a user that changed, is
// read as below instead. Otherwise only the bytes the list needs are copied, through
// the machine's mapping of the file where it has one; two of them whose bytes lie no
// cache line apart are copied as one, with what lies between (it is never looked at).
// A record copied is handed out where its copy lies: the texts the list shows point
// into the block (each buffer has room past its last record for a text's column).
// A read that fails passes one record over (the file's size still bounds the list);
// a read that ends inside a record is the file's end, and that piece is passed over
// as a record that could not be read.
#include "kit/host/users/record_file_users.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/machine.h"

namespace {

constexpr uint32_t kMaxBlockBytes = 1024 * 1024;
constexpr int kAgreeTries = 4;       // reads of a block without a lock before giving up on it
constexpr uint32_t kParseAhead = 4;  // records fetched ahead of the one parsed in a view

Dos& TheDos() { return *TheMachine().dos; }

// The ranges to copy: those read, in order, each joined to the one before it when no
// 64-byte line lies between them, so a record costs fewer copies and no more lines.
std::vector<RecordRange> CopyRanges(std::span<const RecordRange> read) {
  constexpr uint32_t kLine = 64;
  std::vector<RecordRange> ranges(read.begin(), read.end());
  std::sort(ranges.begin(), ranges.end(),
            [](const RecordRange& a, const RecordRange& b) { return a.start < b.start; });
  std::vector<RecordRange> joined;
  for (const RecordRange& r : ranges) {
    if (r.length == 0) continue;
    if (!joined.empty()) {
      RecordRange& last = joined.back();
      const uint32_t end = last.start + last.length;
      if (r.start / kLine <= (end - 1) / kLine + 1) {
        last.length = std::max(end, r.start + r.length) - last.start;
        continue;
      }
    }
    joined.push_back(r);
  }
  return joined;
}

// The room of a text that is not there.
constexpr char kNoText[ShortString<255>::kMax] = {};

// A text where it lies, cut to its column of N.
template <size_t N>
void PointAt(std::string_view text, const char** at, uint8_t* size) {
  *at = text.empty() ? kNoText : text.data();
  *size = static_cast<uint8_t>(text.size() < N ? text.size() : N);
}

void ReadShown(const UserInPlace& shown, UserRecord* user) {
  SetText(&user->Name, std::string_view(shown.Name, shown.NameSize));
  SetText(&user->Location, std::string_view(shown.Location, shown.LocationSize));
  SetText(&user->LastLoginFirst, std::string_view(shown.LastLoginFirst, shown.LastLoginFirstSize));
  SetText(&user->LastLoginSecond,
          std::string_view(shown.LastLoginSecond, shown.LastLoginSecondSize));
  user->Flags = shown.Flags;
  user->Level = shown.Level;
}

// A text's room of N bytes copied into room, the text pointed at there.
template <size_t N>
void CopyRoom(const char* text, char (&room)[N], const char** at) {
  std::memcpy(room, text, N);
  *at = room;
}

}  // namespace

void RecordUser::SetName(std::string_view text) {
  PointAt<ShortString<35>::kMax>(text, &shown.Name, &shown.NameSize);
}

void RecordUser::SetLocation(std::string_view text) {
  PointAt<ShortString<25>::kMax>(text, &shown.Location, &shown.LocationSize);
}

void RecordUser::SetMadeLocation(size_t n) {
  PointAt<sizeof location>(std::string_view(location, n), &shown.Location, &shown.LocationSize);
}

void RecordUser::SetLastLogin(const CivilTime& local) {
  LastLoginTexts(local, last_first, last_second);
  shown.LastLoginFirst = last_first;
  shown.LastLoginFirstSize = 5;
  shown.LastLoginSecond = last_second;
  shown.LastLoginSecondSize = 8;
}

void RecordUser::ClearLastLogin() {
  login_size = 0;
  shown.LastLoginFirst = last_first;
  shown.LastLoginSecond = last_second;
  shown.LastLoginFirstSize = shown.LastLoginSecondSize = 0;
}

void RecordUser::SetLastLoginUnix(int64_t unix_seconds) {
  if (SameLogin(&unix_seconds, sizeof unix_seconds)) return;
  CivilTime local;
  if (LocalOfUnix(unix_seconds, &local)) {
    SetLastLogin(local);
  } else {
    ClearLastLogin();
  }
}

void RecordUser::SetLastLoginIso(std::string_view text) {
  if (SameLogin(text.data(), text.size())) return;
  CivilTime local;
  if (LocalOfIso(text, &local)) {
    SetLastLogin(local);
  } else {
    ClearLastLogin();
  }
}

// Each text's whole room is copied: a text in the record has the record's room after
// it, one made in RecordUser has its array, and kNoText is longer than any room.
void KeptUser::Keep(const RecordUser& from) {
  listed = from.listed;
  shown = from.shown;
  CopyRoom(from.shown.Name, name, &shown.Name);
  CopyRoom(from.shown.Location, location, &shown.Location);
  CopyRoom(from.shown.LastLoginFirst, last_first, &shown.LastLoginFirst);
  CopyRoom(from.shown.LastLoginSecond, last_second, &shown.LastLoginSecond);
}

// N bytes compared 8 at a time, the last 8 overlapping, with no call.
template <size_t N>
bool SameRoom(const char* a, const char* b) {
  static_assert(N >= 4);
  if constexpr (N < 8) {
    uint32_t x[2], y[2];
    std::memcpy(&x[0], a, 4);
    std::memcpy(&x[1], a + N - 4, 4);
    std::memcpy(&y[0], b, 4);
    std::memcpy(&y[1], b + N - 4, 4);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  } else {
    uint64_t diff = 0;
    auto at = [&](size_t i) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      diff |= x ^ y;
    };
    for (size_t i = 0; i + 8 <= N; i += 8) at(i);
    if (N % 8 != 0) at(N - 8);
    return diff == 0;
  }
}

// Whole rooms compared, as Keep copied them: bytes after a text that changed make a
// user differ too, which only costs its block another read.
bool KeptUser::Same(const RecordUser& from) const {
  const UserInPlace& a = shown;
  const UserInPlace& b = from.shown;
  return listed == from.listed && a.Flags == b.Flags && a.Level == b.Level &&
         a.NameSize == b.NameSize && a.LocationSize == b.LocationSize &&
         a.LastLoginFirstSize == b.LastLoginFirstSize &&
         a.LastLoginSecondSize == b.LastLoginSecondSize && SameRoom<sizeof name>(name, b.Name) &&
         SameRoom<sizeof location>(location, b.Location) &&
         SameRoom<sizeof last_first>(last_first, b.LastLoginFirst) &&
         SameRoom<sizeof last_second>(last_second, b.LastLoginSecond);
}

RecordFileUsers::RecordFileUsers(const UserBase& base, RecordLayout layout)
    : path_(base.Path), layout_(layout), skip_first_(base.SkipFirstUser) {
  const uint32_t records = std::max<uint32_t>(1, kMaxBlockBytes / layout_.record_size);
  block_bytes_ = records * layout_.record_size;
  whole_record_ = {0, layout_.record_size};
  if (layout_.ranges.empty()) layout_.ranges = std::span(&whole_record_, 1);
  copy_ranges_ = CopyRanges(layout_.ranges);
  fetched_lines_.assign(layout_.fetched.begin(), layout_.fetched.end());
  if (fetched_lines_.empty()) {
    for (const RecordRange& r : copy_ranges_) {
      for (uint32_t at = r.start & ~63U; at < r.start + r.length; at += 64) {
        fetched_lines_.push_back(at);
      }
    }
  }
}

RecordFileUsers::~RecordFileUsers() {
  if (file_ >= 0) TheDos().Close(file_);
}

uint16_t RecordFileUsers::CheckBase(std::string*) { return kDosOk; }

uint16_t RecordFileUsers::Open(std::string* why) {
  const uint16_t opened = TheDos().Open(path_, kModeReadDenyNone, &file_);
  if (opened != kDosOk) {
    if (why) *why = TheDos().LastOpenFailure();
    file_ = -1;
    return opened;
  }
  std::string reason;
  const uint16_t checked = CheckBase(&reason);
  if (checked != kDosOk) {
    if (why) *why = reason;
    TheDos().Close(file_);
    file_ = -1;
    return checked;
  }
  next_pos_ = layout_.first_offset + (skip_first_ ? layout_.record_size : 0);
  block_filled_ = block_next_ = 0;
  return kDosOk;
}

void RecordFileUsers::ForgetReadAhead() {
  block_filled_ = block_next_ = 0;
  degraded_ = false;
}

void RecordFileUsers::Read(UserRecord* user) { ReadShown(*shown_, user); }

bool RecordFileUsers::ReadInPlace(UserInPlace* user) {
  *user = *shown_;
  return true;
}

UserStep RecordFileUsers::Passed(uint32_t record_bytes) {
  next_pos_ += record_bytes;
  return UserStep::kUnreadable;
}

UserStep RecordFileUsers::Next() {
  if (file_ < 0) return UserStep::kEnd;
  if (block_next_ >= block_filled_) {
    switch (FillBlock()) {
      case Fill::kEnd: return UserStep::kEnd;
      case Fill::kFailed: return Passed(layout_.record_size);
      case Fill::kCut: return Passed(0);
      case Fill::kBlock: break;
    }
  }
  const uint32_t at = block_next_;
  block_next_ += layout_.record_size;
  next_pos_ += layout_.record_size;
  if (block_kept_) {
    const KeptUser& kept = kept_[at / layout_.record_size];
    if (!kept.user) return UserStep::kUnreadable;
    shown_ = &kept.shown;
    listed_ = kept.listed;
    return UserStep::kUser;
  }
  if (unreadable_[at / layout_.record_size]) return UserStep::kUnreadable;
  Parsed parsed = Parse(block_.data() + at, false, &user_);
  if (parsed == Parsed::kWantsWhole) {
    if (!ReadWhole(block_pos_ + at)) return UserStep::kUnreadable;
    parsed = Parse(whole_.data(), true, &user_);
  }
  shown_ = &user_.shown;
  listed_ = user_.listed;
  return parsed == Parsed::kUser ? UserStep::kUser : UserStep::kUnreadable;
}

// The lines of the bytes a Parse reads, fetched a few records before it gets there:
// a record's fields lie lines apart, too far for the processor's own prefetch to guess.
void RecordFileUsers::Prefetch(const uint8_t* record) const {
  for (const uint32_t at : fetched_lines_) __builtin_prefetch(record + at);
}

// One record whose fields lie past the ranges read: the same lock as its block's,
// waited for unless the host outlasted the last wait; a record still held is passed
// over, as in a block read record by record.
bool RecordFileUsers::ReadWhole(uint32_t pos) {
  const uint32_t size = layout_.record_size;
  whole_.resize(size + kRoomAfter);
  if (layout_.lock == HostLock::kNone) return ReadWholeAgreed(pos);
  const uint32_t wait = degraded_ ? 0 : kHostLockWaitMs;
  const bool whole_file = layout_.lock == HostLock::kWholeFile;
  const uint16_t locked = whole_file ? TheDos().ShareLockFile(file_, wait)
                                     : TheDos().ReadLockRegion(file_, pos, size, wait);
  if (locked != kDosOk) {
    if (wait > 0) degraded_ = true;
    return whole_file && ReadWholeAgreed(pos);
  }
  uint32_t got = 0;
  const bool ok = ReadAt(pos, whole_.data(), size, &got, std::span(&whole_record_, 1));
  if (whole_file) {
    TheDos().UnlockFile(file_);
  } else {
    TheDos().UnlockRegion(file_, pos, size);
  }
  return ok && got == size;
}

// Without a lock: two reads of the whole record that agree.
bool RecordFileUsers::ReadWholeAgreed(uint32_t pos) {
  const uint32_t size = layout_.record_size;
  const auto whole = std::span(&whole_record_, 1);
  whole_again_.resize(size + kRoomAfter);
  uint32_t got = 0;
  if (!ReadAt(pos, whole_.data(), size, &got, whole) || got != size) return false;
  for (int tries = 1; tries < kAgreeTries; ++tries) {
    if (!ReadAt(pos, whole_again_.data(), size, &got, whole) || got != size) return false;
    if (std::memcmp(whole_again_.data(), whole_.data(), size) == 0) return true;
    std::swap(whole_, whole_again_);
  }
  return false;
}

// The whole records from next_pos_ to the file's end, at most a block of them.
uint32_t RecordFileUsers::BlockBytes(uint32_t size) const {
  const uint32_t left = size - next_pos_;
  const uint32_t n = std::min<uint32_t>(left, block_bytes_);
  return n - n % layout_.record_size;
}

RecordFileUsers::Fill RecordFileUsers::FillBlock() {
  block_filled_ = block_next_ = 0;
  block_kept_ = false;
  uint32_t size = 0;
  if (TheDos().Size(file_, &size) != kDosOk) return Fill::kEnd;  // no end to count to
  if (next_pos_ >= size) return Fill::kEnd;
  const uint32_t n = BlockBytes(size);
  if (n == 0) {
    next_pos_ = size;  // a piece of a record ends the file
    return Fill::kCut;
  }
  block_pos_ = next_pos_;
  unreadable_.assign(n / layout_.record_size, false);
  Fill fill = Fill::kFailed;
  switch (layout_.lock) {
    case HostLock::kNone: return ParseInView(n, &fill) ? fill : ReadUntilAgreed(n);
    case HostLock::kRecordRead:
    case HostLock::kWholeFile: return ReadLocked(n);
  }
  return Fill::kFailed;
}

// The block's copy, made the first time a block is copied (a view needs none).
uint8_t* RecordFileUsers::BlockCopy() {
  if (block_.size() < block_bytes_ + kRoomAfter) block_.resize(block_bytes_ + kRoomAfter);
  return block_.data();
}

bool RecordFileUsers::ReadAt(uint32_t offset, uint8_t* into, uint32_t n, uint32_t* got,
                             std::span<const RecordRange> ranges) {
  const uint32_t size = layout_.record_size;
  uint32_t records = 0;
  const uint16_t read =
      TheDos().ReadRecordRanges(file_, offset, size, n / size, ranges.data(),
                                static_cast<uint32_t>(ranges.size()), into, &records);
  *got = records * size;
  return read == kDosOk;
}

bool RecordFileUsers::SameRanges(const uint8_t* a, const uint8_t* b) const {
  for (const RecordRange& r : layout_.ranges) {
    if (std::memcmp(a + r.start, b + r.start, r.length) != 0) return false;
  }
  return true;
}

RecordFileUsers::Fill RecordFileUsers::ReadLocked(uint32_t n) {
  const uint32_t wait = degraded_ ? 0 : kHostLockWaitMs;
  const bool whole_file = layout_.lock == HostLock::kWholeFile;
  const uint16_t locked = whole_file ? TheDos().ShareLockFile(file_, wait)
                                     : TheDos().ReadLockRegion(file_, block_pos_, n, wait);
  if (locked != kDosOk) {
    degraded_ = true;
    return whole_file ? ReadUntilAgreed(n) : ReadRecordByRecord(n);
  }
  Fill fill = Fill::kFailed;
  uint32_t got = 0;
  const bool in_view = ParseInView(n, &fill);
  const bool ok = in_view || ReadAt(block_pos_, BlockCopy(), n, &got, copy_ranges_);
  if (whole_file) {
    TheDos().UnlockFile(file_);
  } else {
    TheDos().UnlockRegion(file_, block_pos_, n);
  }
  if (in_view) return fill;
  if (!ok) return Fill::kFailed;
  return Finish(n, got);
}

// Each record of the block read as it lies in the view, never past what the view
// shows (one whose room would reach past it is parsed from a copy). Under a lock, once;
// with none, twice, the block counting only when each user read the same both times.
bool RecordFileUsers::ParseInView(uint32_t n, Fill* fill) {
  Dos& dos = TheDos();
  const uint32_t size = layout_.record_size;
  const uint8_t* bytes = nullptr;
  uint32_t got = 0;
  if (dos.View(file_, block_pos_, n + kRoomAfter, &bytes, &got) != kDosOk || bytes == nullptr) {
    return false;
  }
  const Dos::ViewFaults watch = dos.ViewFaultWatch();
  const std::sig_atomic_t faults = watch.count != nullptr ? *watch.count : 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const uint32_t records = std::min(got, n) / size;
  if (kept_.size() < records) kept_.resize(records);
  whole_.resize(size + kRoomAfter);
  auto parse = [&](uint32_t r) {
    const uint8_t* record = bytes + static_cast<size_t>(r) * size;
    if ((r + 1) * size + kRoomAfter > got) {
      std::memcpy(whole_.data(), record, size);
      record = whole_.data();
    }
    return Parse(record, true, &user_) == Parsed::kUser;
  };
  for (uint32_t r = 0; r < records; ++r) {
    if (r + kParseAhead < records) Prefetch(bytes + static_cast<size_t>(r + kParseAhead) * size);
    KeptUser& kept = kept_[r];
    kept.user = parse(r);
    if (kept.user) kept.Keep(user_);
  }
  bool agreed = true;
  for (uint32_t r = 0; layout_.lock == HostLock::kNone && agreed && r < records; ++r) {
    const KeptUser& kept = kept_[r];
    agreed = parse(r) == kept.user && (!kept.user || kept.Same(user_));
  }
  // A page the file no longer reached read as zeros, and a file cut inside the last
  // page leaves zeros after its end: those records are no one's.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const bool reached = (watch.count == nullptr || *watch.count == faults) &&
                       dos.ViewStillReaches(file_, block_pos_ + records * size);
  if (!reached || !agreed) return false;
  block_kept_ = true;
  *fill = Finish(n, records * size);
  return true;
}

// Each record under its own lock, tried once: one the host still holds is passed over.
RecordFileUsers::Fill RecordFileUsers::ReadRecordByRecord(uint32_t n) {
  const uint32_t size = layout_.record_size;
  uint32_t filled = 0;
  for (uint32_t at = 0; at < n; at += size) {
    const uint32_t pos = block_pos_ + at;
    if (TheDos().ReadLockRegion(file_, pos, size, 0) != kDosOk) {
      unreadable_[at / size] = true;
      filled = at + size;
      continue;
    }
    uint32_t got = 0;
    const bool ok = ReadAt(pos, BlockCopy() + at, size, &got, copy_ranges_);
    TheDos().UnlockRegion(file_, pos, size);
    if (!ok) unreadable_[at / size] = true;
    if (ok && got < size) break;  // the file shrank under the read
    filled = at + size;
  }
  if (filled == 0) return Fill::kFailed;
  return Finish(filled, filled);
}

// Two reads that agree; records that keep changing across the tries are passed over.
RecordFileUsers::Fill RecordFileUsers::ReadUntilAgreed(uint32_t n) {
  uint32_t got = 0;
  if (!ReadAt(block_pos_, BlockCopy(), n, &got, copy_ranges_)) return Fill::kFailed;
  again_.resize(block_.size());
  const uint32_t size = layout_.record_size;
  for (int tries = 1;; ++tries) {
    uint32_t got_again = 0;
    if (!ReadAt(block_pos_, again_.data(), n, &got_again, copy_ranges_)) return Fill::kFailed;
    const uint32_t common = std::min(got, got_again);
    bool same = got == got_again;
    for (uint32_t at = 0; same && at < common; at += size) {
      same = SameRanges(block_.data() + at, again_.data() + at);
    }
    if (same) break;
    if (tries == kAgreeTries) {
      for (uint32_t at = 0; at + size <= common; at += size) {
        if (!SameRanges(block_.data() + at, again_.data() + at)) unreadable_[at / size] = true;
      }
      got = common;
      break;
    }
    std::swap(block_, again_);
    got = got_again;
  }
  return Finish(n, got);
}

// A short read is the file shrinking under the read: what is whole counts, a piece
// of a record is its end.
RecordFileUsers::Fill RecordFileUsers::Finish(uint32_t asked, uint32_t got) {
  const uint32_t whole = std::min(asked, got) - std::min(asked, got) % layout_.record_size;
  if (whole == 0) {
    next_pos_ = block_pos_ + got;
    return got == 0 ? Fill::kEnd : Fill::kCut;
  }
  block_filled_ = whole;
  block_next_ = 0;
  return Fill::kBlock;
}
