// The user bases that are one file of fixed-size records (Synchronet, WWIV, Mystic):
// read forward in blocks of whole records (only the bytes the list needs), locked the way the
// host's own readers lock, each record parsed by its host's source. A host's source is a Parse of
// one record and a layout.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "kit/host/host_picture.h"
#include "kit/host/users/host_fields.h"
#include "kit/host/users/user_source.h"
#include "platform/dos.h"

enum class HostLock {
  kNone,        // the host takes no lock: a block counts when two reads agree
  kRecordRead,  // a read lock on the records read (fcntl), as the host's readers take
  kWholeFile,   // a shared lock of the whole file (flock), held for one block
};

struct RecordLayout {
  uint32_t record_size = 0;
  uint32_t first_offset = 0;  // where the first user's record starts
  HostLock lock = HostLock::kNone;
  /// The bytes of a record the host's Parse reads (and, with no lock, compares); none
  /// for the whole record. A Parse that finds its fields past them asks for the
  /// record whole. Static data: the layout only points at it.
  std::span<const RecordRange> ranges = {};
  /// Where in a record the lines a Parse mostly reads start, fetched ahead of it;
  /// none: every line of the ranges. Static data too.
  std::span<const uint32_t> fetched = {};
};

/// Bytes past a record's end that a text near it may reach (its room), in every buffer
/// a record is read into.
constexpr uint32_t kRoomAfter = 64;

/// A user of a record file as its host's Parse reads it: each text where it lies in
/// the record's bytes as read (which hold its room of bytes, see UserInPlace), or in a
/// room here when the host's bytes are not the text shown. Kept from user to user, so
/// the last login's texts of a login like the one before are not made again.
struct RecordUser {
  UserInPlace shown;
  bool listed = false;
  char location[ShortString<25>::kMax] = {};
  char last_first[ShortString<5>::kMax] = {};
  char last_second[ShortString<9>::kMax] = {};
  /// The host's bytes of the login the texts were made from (login_size 0: none).
  char login[24] = {};
  uint8_t login_size = 0;

  /// The name and location where they lie in the record, cut to their columns.
  void SetName(std::string_view text);
  void SetLocation(std::string_view text);
  /// The location as made in the room here, n bytes of it.
  void SetMadeLocation(size_t n);
  /// True when key is the login the texts hold; otherwise the key is kept and the
  /// caller makes the texts (SetLastLogin*).
  [[nodiscard]] bool SameLogin(const void* key, size_t n) {
    if (n == login_size && n > 0 && std::memcmp(login, key, n) == 0) return true;
    login_size = static_cast<uint8_t>(n <= sizeof login ? n : 0);
    if (login_size > 0) std::memcpy(login, key, n);
    return false;
  }
  void SetLastLogin(const CivilTime& local);
  void SetLastLoginUnix(int64_t unix_seconds);
  void SetLastLoginIso(std::string_view text);
  /// No last login, or one given as text: the key goes.
  void ClearLastLogin();
  std::string_view Name() const { return {shown.Name, shown.NameSize}; }
};

/// A user parsed while the host's lock was held, its texts copied out of the file's
/// bytes into rooms of its own.
struct KeptUser {
  UserInPlace shown;
  bool user = false;  // the record read as a user
  bool listed = false;
  char name[ShortString<35>::kMax];
  char location[ShortString<25>::kMax];
  char last_first[ShortString<5>::kMax];
  char last_second[ShortString<9>::kMax];

  void Keep(const RecordUser& from);
  /// True when from, just parsed, is this user as Keep kept it.
  bool Same(const RecordUser& from) const;
};

class RecordFileUsers : public UserSource {
 public:
  RecordFileUsers(const UserBase& base, RecordLayout layout);
  ~RecordFileUsers() override;
  RecordFileUsers(const RecordFileUsers&) = delete;
  RecordFileUsers& operator=(const RecordFileUsers&) = delete;

  uint16_t Open(std::string* why) override;
  UserStep Next() override;
  std::string_view Name() const override { return {shown_->Name, shown_->NameSize}; }
  bool Listed() const override { return listed_; }
  void Read(UserRecord* user) override;
  bool ReadInPlace(UserInPlace* user) override;
  ShortString<35> Alias() override { return ShortString<35>(Name()); }
  void ForgetReadAhead() override;

 protected:
  enum class Parsed {
    kUser,
    kNoUser,      // the bytes are no user record (torn or foreign): passed over as unreadable
    kWantsWhole,  // the ranges read do not hold all the fields: read it whole and parse again
  };
  /// The host's reading of one record: of its ranges, or of all its bytes when whole
  /// (never kWantsWhole then).
  /// Texts it points at in the record must have their room there (the buffers hold
  /// kRoomAfter bytes past a record's end).
  virtual Parsed Parse(const uint8_t* record, bool whole, RecordUser* user) const = 0;
  /// Looked at once the file is open, before any user is read: kDosOk, or a DOS
  /// error with *why (a layout this source cannot read).
  virtual uint16_t CheckBase(std::string* why);
  const std::string& path() const { return path_; }

 private:
  enum class Fill { kBlock, kCut, kFailed, kEnd };

  Fill FillBlock();
  uint32_t BlockBytes(uint32_t size) const;
  uint8_t* BlockCopy();
  /// The ranges of n bytes of whole records at offset; *got: the bytes of the whole
  /// records that were there.
  [[nodiscard]] bool ReadAt(uint32_t offset, uint8_t* into, uint32_t n, uint32_t* got,
                            std::span<const RecordRange> ranges);
  bool SameRanges(const uint8_t* a, const uint8_t* b) const;
  Fill ReadLocked(uint32_t n);
  /// The block's records parsed where the machine's view of the file shows them (under
  /// the host's lock, or twice where it takes none), each kept with copies of its
  /// texts. False when the file cannot be viewed, no longer reached the bytes read, or
  /// two reads differ: then it is read as copies.
  [[nodiscard]] bool ParseInView(uint32_t n, Fill* fill);
  void Prefetch(const uint8_t* record) const;
  Fill ReadRecordByRecord(uint32_t n);
  Fill ReadUntilAgreed(uint32_t n);
  Fill Finish(uint32_t asked, uint32_t got);
  /// The record at pos read whole into whole_, under the host's lock or agreeing
  /// twice as a block is read; false when it could not be.
  bool ReadWhole(uint32_t pos);
  bool ReadWholeAgreed(uint32_t pos);
  UserStep Passed(uint32_t record_bytes);

  std::string path_;
  RecordLayout layout_;
  bool skip_first_;
  FileHandle file_ = -1;
  uint32_t next_pos_ = 0;  // file offset of the next record to hand out
  RecordRange whole_record_;
  std::vector<RecordRange> copy_ranges_;  // layout_.ranges as they are copied
  std::vector<uint32_t> fetched_lines_;   // where in a record each line of them starts
  uint32_t block_bytes_ = 0;              // the most a block holds: whole records
  std::vector<uint8_t> block_;
  std::vector<uint8_t> again_;                // the second read of a block, to compare
  std::vector<uint8_t> whole_, whole_again_;  // one record read whole, and again
  std::vector<bool> unreadable_;              // records of the block that never read whole
  uint32_t block_pos_ = 0;                    // file offset of block_[0]
  uint32_t block_filled_ = 0;                 // whole records in block_, in bytes
  uint32_t block_next_ = 0;                   // offset in block_ of the next record
  bool degraded_ = false;                     // the host outlasted a lock wait since the last wait
  RecordUser user_;
  std::vector<KeptUser> kept_;  // the block's users, when parsed in the view
  bool block_kept_ = false;     // block_filled_ counts kept_'s records, not block_'s bytes
  const UserInPlace* shown_ = &user_.shown;  // the user handed out last
  bool listed_ = false;
};
