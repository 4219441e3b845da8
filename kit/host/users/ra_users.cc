// USERS.BBS and USERSXI.BBS: the pure parses of one record each, the handle
// lookup (one open of USERSXI.BBS per handle, every failure an empty handle), and
// the source that reads USERS.BBS forward in blocks of many records viewed in place,
// each block ending where the file ends at that moment, since other nodes may append
// to it or cut it short.
#include "kit/host/users/ra_users.h"

#include <algorithm>
#include <cstring>

#include "base/record_fields.h"
#include "kit/host/users/host_fields.h"
#include "kit/host/utilities.h"
#include "platform/machine.h"

namespace {

constexpr char kUsersFile[] = "Users.BBS";
constexpr char kUsersXiFile[] = "USERSXI.BBS";
// About 1 MiB a block: viewed in place, a block costs a look at the file's size and
// nothing per byte; where the Dos reads it instead, a read that size.
constexpr size_t kBlockRecords = 6624;
constexpr size_t kBlockBytes = kBlockRecords * kUserRecordSize;

// Each text field is a length byte and the field's room for text, as a ShortString
// holds it: copied whole, the length cut at that room (as Field cuts it).
template <size_t N>
void FieldImage(const uint8_t* bytes, size_t offset, ShortString<N>& text) {
  static_assert(N >= 1);
  text.AssignImage(reinterpret_cast<const char*>(bytes + offset + 1), bytes[offset]);
}

void ReadUserFields(const uint8_t* bytes, UserRecord* u) {
  static_assert(users_bbs::kNameField == ShortString<35>::kMax + 1 &&
                users_bbs::kLocationField == ShortString<25>::kMax + 1 &&
                users_bbs::kLastLoginFirstField == ShortString<5>::kMax + 1 &&
                users_bbs::kLastLoginSecondField == ShortString<9>::kMax + 1);
  FieldImage(bytes, users_bbs::kName, u->Name);
  FieldImage(bytes, users_bbs::kLocation, u->Location);
  FieldImage(bytes, users_bbs::kLastLoginFirst, u->LastLoginFirst);
  FieldImage(bytes, users_bbs::kLastLoginSecond, u->LastLoginSecond);
  std::memcpy(u->Flags.data(), bytes + users_bbs::kFlags, 4);
  u->Level = LeWord(bytes, kUserRecordSize, users_bbs::kLevel);
}

std::string_view Field(const uint8_t* bytes, size_t offset, size_t field) {
  return ImageString(bytes, kUserRecordSize, offset, field);
}

// A record listed, with a name of at least min_name bytes.
bool WorthLooking(const uint8_t* record, size_t min_name) {
  return !UserRecordHidden(record) && UserRecordName(record).size() >= min_name;
}

// Records viewed in blocks. Those viewed before the door last waited are viewed
// again, so a record is never shown older than the last wait before it, and an
// append or a shrink since is seen. A record is parsed only when the list asks;
// one that the file no longer reaches after it was read is passed over.
class RaUserSource : public UserSource {
 public:
  explicit RaUserSource(const UserBase& base) : base_(base) {}
  ~RaUserSource() override {
    if (file_ >= 0) TheMachine().dos->Close(file_);
  }
  RaUserSource(const RaUserSource&) = delete;
  RaUserSource& operator=(const RaUserSource&) = delete;

  uint16_t Open(std::string* why) override;
  UserStep Next() override;
  UserStep NextWorthLooking(size_t min_name, uint32_t most, uint32_t* steps) override;
  bool StillThere() override;
  std::string_view Name() const override { return UserRecordName(record_); }
  bool Listed() const override { return !UserRecordHidden(record_); }
  void Read(UserRecord* user) override { ReadUserFields(record_, user); }
  bool ReadInPlace(UserInPlace* user) override;
  ShortString<35> Alias() override {
    return ReadUserHandle(dir_, LeWord(record_, kUserRecordSize, users_bbs::kXiRecord));
  }
  void ForgetReadAhead() override { stale_ = true; }

 private:
  UserStep ReadBlock();
  void DropStaleBlock();
  void CutBlockHere();
  void SkipFirstRecord();

  UserBase base_;
  std::string dir_;  // full, ending in a separator
  FileHandle file_ = -1;
  uint32_t file_pos_ = 0;           // where file_ stands: only this source moves it
  const uint8_t* block_ = nullptr;  // the block's view: valid until the next one
  uint32_t block_pos_ = 0;          // where the block began in the file
  size_t filled_ = 0;               // whole records viewed, in bytes
  size_t next_ = 0;                 // the next record's offset in bytes
  bool cut_ = false;                // the view ended inside a record: the file's end
  bool stale_ = false;              // the door has waited since the block was viewed
  const uint8_t* record_ = nullptr;
  size_t viewed_ = 0;                  // bytes of the block's view, a piece of a record too
  Dos::ViewFaults faults_;             // the service's count of faults, and its page
  std::sig_atomic_t faults_seen_ = 0;  // that count when the block was viewed
};

uint16_t RaUserSource::Open(std::string* why) {
  dir_ = base_.Path;
  AddBackslash(dir_);
  SetFileMode(kModeReadDenyNone);
  Dos& dos = *TheMachine().dos;
  const uint16_t result = dos.Open(dir_ + kUsersFile, FileMode(), &file_);
  if (result != kDosOk) {
    file_ = -1;
    if (why != nullptr) *why = dos.LastOpenFailure();
    return result;
  }
  if (base_.SkipFirstUser) SkipFirstRecord();
  return kDosOk;
}

// One record is read and thrown away; whether that read succeeds does not matter.
void RaUserSource::SkipFirstRecord() {
  uint8_t bytes[kUserRecordSize];
  uint32_t got = 0;
  (void)TheMachine().dos->Read(file_, bytes, kUserRecordSize, &got);
  file_pos_ += got;
}

// The next block from file_pos_. The end is the file's size at this moment. A view
// that ends inside a record leaves that piece to be passed over as an incomplete
// record, as a short read of one record was. A view that fails is passed over like
// an incomplete record: the position moves on by one record, unless the size says
// the file ends there, so a failing view can never hold the list on one spot.
UserStep RaUserSource::ReadBlock() {
  Dos& dos = *TheMachine().dos;
  const uint32_t pos = file_pos_;
  const uint8_t* bytes = nullptr;
  uint32_t got = 0;
  filled_ = next_ = 0;
  cut_ = false;
  if (dos.View(file_, pos, kBlockBytes, &bytes, &got) == kDosOk) {
    if (got == 0) return UserStep::kEnd;
    block_ = bytes;
    viewed_ = got;
    faults_ = dos.ViewFaultWatch();
    if (faults_.count != nullptr) faults_seen_ = *faults_.count;
    file_pos_ = pos + got;
    block_pos_ = pos;
    filled_ = got - got % kUserRecordSize;
    cut_ = got % kUserRecordSize != 0;
    return UserStep::kUser;
  }
  uint32_t size = 0;
  if (dos.Size(file_, &size) != kDosOk || pos >= size) return UserStep::kEnd;
  file_pos_ = pos + kUserRecordSize;
  return UserStep::kUnreadable;
}

// After a wait the rest of the block goes; the file is viewed again from the next
// record.
void RaUserSource::DropStaleBlock() {
  if (!stale_) return;
  stale_ = false;
  if (next_ >= filled_ && !cut_) return;
  CutBlockHere();
}

// The block ends after the current record: the next Next views the file from there.
void RaUserSource::CutBlockHere() {
  file_pos_ = static_cast<uint32_t>(block_pos_ + next_);
  filled_ = next_ = 0;
  cut_ = false;
}

UserStep RaUserSource::Next() {
  if (file_ < 0) return UserStep::kEnd;
  DropStaleBlock();
  if (next_ >= filled_) {
    if (cut_) {
      cut_ = false;
      return UserStep::kUnreadable;
    }
    UserStep step = ReadBlock();
    if (step != UserStep::kUser) return step;
    if (filled_ == 0) return Next();  // only a piece of one: incomplete
  }
  record_ = block_ + next_;
  next_ += kUserRecordSize;
  return UserStep::kUser;
}

// The tight part runs over the block as it lies, with no call per record; a block
// the door has waited on is viewed again by Next first.
UserStep RaUserSource::NextWorthLooking(size_t min_name, uint32_t most, uint32_t* steps) {
  uint32_t taken = 0;
  for (;;) {
    if (!stale_) {
      while (next_ < filled_ && taken + 1 < most && !WorthLooking(block_ + next_, min_name)) {
        next_ += kUserRecordSize;
        ++taken;
      }
    }
    // Within the block (not stale) the step is Next's own, without the call.
    UserStep step = UserStep::kUser;
    if (!stale_ && next_ < filled_) {
      record_ = block_ + next_;
      next_ += kUserRecordSize;
    } else {
      step = Next();
    }
    ++taken;
    if (step != UserStep::kUser || taken >= most || WorthLooking(record_, min_name)) {
      *steps = taken;
      return step;
    }
  }
}

// The record's text fields are a length byte and the text's room each.
bool RaUserSource::ReadInPlace(UserInPlace* user) {
  auto text = [this](size_t offset, size_t room, const char** at, uint8_t* size) {
    *at = reinterpret_cast<const char*>(record_ + offset + 1);
    *size = static_cast<uint8_t>(std::min<size_t>(record_[offset], room));
  };
  text(users_bbs::kName, ShortString<35>::kMax, &user->Name, &user->NameSize);
  text(users_bbs::kLocation, ShortString<25>::kMax, &user->Location, &user->LocationSize);
  text(users_bbs::kLastLoginFirst, ShortString<5>::kMax, &user->LastLoginFirst,
       &user->LastLoginFirstSize);
  text(users_bbs::kLastLoginSecond, ShortString<9>::kMax, &user->LastLoginSecond,
       &user->LastLoginSecondSize);
  std::memcpy(user->Flags.data(), record_ + users_bbs::kFlags, 4);
  user->Level = LeWord(record_, kUserRecordSize, users_bbs::kLevel);
  return true;
}

// Asked after the user was read: a record the file no longer reaches may have been
// read as zeros, and those after it are gone too.
bool RaUserSource::StillThere() {
  if (record_ == nullptr) return true;
  // The service's own question, asked here of the view without a call while the
  // page after the record lies within it.
  const size_t probe = ((next_ + block_pos_ - 1) | (faults_.page - 1)) + 1 - block_pos_;
  if (faults_.count != nullptr && next_ > 0 && probe < viewed_ && *faults_.count == faults_seen_) {
    (void)*static_cast<const volatile uint8_t*>(block_ + probe);
    if (*faults_.count == faults_seen_) return true;
  }
  if (TheMachine().dos->ViewStillReaches(file_, static_cast<uint32_t>(block_pos_ + next_))) {
    return true;
  }
  CutBlockHere();
  return false;
}

}  // namespace

RaUserRecord ParseUserRecord(const uint8_t* bytes) {
  RaUserRecord rec;
  ReadUserFields(bytes, &rec.user);
  rec.XiRecord = LeWord(bytes, kUserRecordSize, users_bbs::kXiRecord);
  rec.Attribute = bytes[users_bbs::kAttribute];
  rec.Attribute2 = bytes[users_bbs::kAttribute2];
  return rec;
}

std::string_view UserRecordName(const uint8_t* bytes) {
  return Field(bytes, users_bbs::kName, users_bbs::kNameField);
}

bool UserRecordHidden(const uint8_t* bytes) {
  return (bytes[users_bbs::kAttribute] & users_bbs::kDeletedBit) != 0 ||
         (bytes[users_bbs::kAttribute2] & users_bbs::kHiddenBit) != 0;
}

ShortString<35> ParseUserXiHandle(const uint8_t* bytes) {
  return ImageString(bytes, kUserXiRecordSize, usersxi_bbs::kHandle, usersxi_bbs::kHandleField);
}

ShortString<35> ReadUserHandle(std::string_view dir, uint16_t rec_no) {
  SetFileMode(kModeReadDenyNone);
  Dos& dos = *TheMachine().dos;
  FileHandle h = -1;
  if (dos.Open(std::string(dir) + kUsersXiFile, FileMode(), &h) != kDosOk) return {};
  uint8_t bytes[kUserXiRecordSize] = {};
  uint32_t got = 0;
  bool ok = dos.Seek(h, static_cast<uint32_t>(rec_no) * kUserXiRecordSize) == kDosOk &&
            dos.Read(h, bytes, kUserXiRecordSize, &got) == kDosOk && got == kUserXiRecordSize;
  dos.Close(h);
  if (!ok) return {};
  return ParseUserXiHandle(bytes);
}

std::unique_ptr<UserSource> MakeRaUserSource(const UserBase& base) {
  return std::make_unique<RaUserSource>(base);
}

// Any file of the name is RemoteAccess's: a USERS.BBS cut inside a record is still
// listed up to its last whole one.
BaseMatch RecogniseRaUsers(std::string_view path, std::string* file, std::string* why) {
  std::string found;
  const BaseMatch match = LookForFile(
      path, kUsersFile, {""}, 0,
      [](std::string_view, const std::string&, uint32_t, std::string*) { return BaseMatch::kYes; },
      &found, why);
  if (match == BaseMatch::kYes) {
    const size_t cut = found.find_last_of("/\\");
    *file = cut == std::string::npos ? std::string() : found.substr(0, cut + 1);
  }
  return match;
}
