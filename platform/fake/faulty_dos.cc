// FaultyDos: countdowns per kind of fault, checked before a call is handed on. A
// failed open hands out no handle; a failed read or write moves no byte.
#include "platform/fake/faulty_dos.h"

#include <cstring>
#include <vector>

#include "base/text.h"

namespace {

// Puts a fault plan and a record in front of another Dos. The three kinds of open go through
// GuardedOpen, which asks the sweep and then the faults planned for that file name, and stores the
// name under the new handle; Read uses that name to find its own planned faults. The sweep is one
// counter shared by the file calls, while named and lock faults are countdowns spent by Fire.
// Closing, unlocking and the environment calls are handed on without asking the plan.
constexpr uint8_t kNotRead = 0xEE;  // what stands in a record's bytes outside its ranges

std::string BaseNameUpper(std::string_view path) {
  size_t cut = path.find_last_of("/\\:");
  return UpperStr(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

void FaultyDos::RefuseLocks(uint8_t subfunction, int times, uint16_t ax) {
  // lock_faults_ has entries for 0 and 1 only; a higher subfunction would index past it.
  if (subfunction > 1) return;
  lock_faults_[subfunction] = Countdown{times, ax};
}

void FaultyDos::RefuseSharedLocks(int times, uint16_t error) {
  shared_lock_faults_ = Countdown{times, error};
}

void FaultyDos::FailOpen(std::string_view name, uint16_t error, int times) {
  open_faults_[BaseNameUpper(name)] = Countdown{times, error};
}

void FaultyDos::FailRead(std::string_view name, uint16_t error, int times) {
  read_faults_[BaseNameUpper(name)] = Countdown{times, error};
}

void FaultyDos::FailFileCall(int n, bool persistent, uint16_t error) {
  sweep_at_ = n;
  sweep_persistent_ = persistent;
  sweep_error_ = error;
  // n is counted from this call on, so calls made earlier do not bring the fault nearer.
  file_calls_ = 0;
}

// The names of open handles stay, so a FailRead planned afterwards still finds files that were
// opened before.
void FaultyDos::ClearPlan() {
  lock_faults_[0] = lock_faults_[1] = Countdown{};
  shared_lock_faults_ = Countdown{};
  open_faults_.clear();
  read_faults_.clear();
  sweep_at_ = 0;
  refuse_views_ = false;
}

void FaultyDos::ClearRecord() {
  faults_fired_ = 0;
  // The sweep compares this same counter, so a sweep still planned starts over: with n = 5 and
  // three calls made, the fault now comes at the fifth call after the clearing.
  file_calls_ = 0;
  lock_requests_.clear();
  shared_lock_requests_.clear();
}

// Spends one fault if there is one left: 2 gives true twice and then false, a negative count never
// runs down, and 0 means nothing is planned. *code is written only when the answer is true.
bool FaultyDos::Fire(Countdown* c, uint16_t* code) {
  if (c->remaining == 0) return false;
  if (c->remaining > 0) --c->remaining;
  *code = c->code;
  ++faults_fired_;
  return true;
}

bool FaultyDos::SweepFails(uint16_t* code) {
  // Counted even when no sweep is planned, so file_calls() after a fault-free run tells the
  // largest n that a sweep over the same run can reach.
  ++file_calls_;
  if (sweep_at_ <= 0) return false;
  bool fails = sweep_persistent_ ? file_calls_ >= sweep_at_ : file_calls_ == sweep_at_;
  if (!fails) return false;
  *code = sweep_error_;
  ++faults_fired_;
  return true;
}

bool FaultyDos::OpenFails(std::string_view path, uint16_t* code) {
  // The sweep goes first, so a call it fails does not use up the countdown of the file's name.
  if (SweepFails(code)) return true;
  auto it = open_faults_.find(BaseNameUpper(path));
  return it != open_faults_.end() && Fire(&it->second, code);
}

// A handle number that is given out again takes the name of the newer file.
void FaultyDos::Remember(FileHandle h, std::string_view path) { names_[h] = BaseNameUpper(path); }

template <typename OpenFn>
uint16_t FaultyDos::GuardedOpen(std::string_view path, FileHandle* out, OpenFn open) {
  uint16_t code = 0;
  if (OpenFails(path, &code)) {
    *out = -1;
    return code;
  }
  uint16_t r = open();
  if (r == kDosOk) Remember(*out, path);
  return r;
}

uint16_t FaultyDos::Open(std::string_view path, uint8_t mode, FileHandle* out) {
  // The result code alone cannot tell a refusal by the plan from a failure of the inner Dos; this
  // flag does.
  bool inner_asked = false;
  uint16_t r = GuardedOpen(path, out, [&] {
    inner_asked = true;
    return inner_->Open(path, mode, out);
  });
  if (r != kDosOk) {
    // An inner failure empties the text, so that LastOpenFailure passes on the inner Dos's own
    // reason instead of an older refusal.
    refused_open_ =
        inner_asked ? std::string() : std::string(path) + ": DOS error " + std::to_string(r);
  }
  return r;
}

uint16_t FaultyDos::OpenAppend(std::string_view path, uint8_t mode, FileHandle* out) {
  return GuardedOpen(path, out, [&] { return inner_->OpenAppend(path, mode, out); });
}

uint16_t FaultyDos::Create(std::string_view path, FileHandle* out) {
  return GuardedOpen(path, out, [&] { return inner_->Create(path, out); });
}

uint16_t FaultyDos::ReadRecordRanges(FileHandle h, uint32_t offset, uint32_t stride, uint32_t count,
                                     const RecordRange* ranges, uint32_t range_count, uint8_t* into,
                                     uint32_t* records) {
  // The qualified name runs the base class's version on this object; going to inner_ instead would
  // bypass the Seek and Read overrides, and with them the plan.
  const uint16_t read =
      Dos::ReadRecordRanges(h, offset, stride, count, ranges, range_count, into, records);
  // One flag for each byte of a record. With stride 8 and a single range of start 2 and length 3,
  // bytes 2 to 4 are kept and bytes 0, 1, 5, 6 and 7 of each record become EEh.
  std::vector<bool> asked(stride, false);
  for (uint32_t k = 0; k < range_count; ++k) {
    // The test against stride keeps a range that runs beyond the record from writing past the end
    // of asked.
    for (uint32_t i = ranges[k].start; i < ranges[k].start + ranges[k].length && i < stride; ++i) {
      asked[i] = true;
    }
  }
  // Only the records reported as read are overwritten; the rest of the buffer is left alone.
  for (uint32_t r = 0; r < *records; ++r) {
    for (uint32_t i = 0; i < stride; ++i) {
      if (!asked[i]) into[static_cast<size_t>(r) * stride + i] = kNotRead;
    }
  }
  return read;
}

uint16_t FaultyDos::View(FileHandle h, uint32_t offset, uint32_t n, const uint8_t** bytes,
                         uint32_t* got) {
  if (!refuse_views_) return Dos::View(h, offset, n, bytes, got);
  *bytes = nullptr;
  *got = 0;
  // This refusal counts neither as a file call nor as a fired fault.
  return kDosAccessDenied;
}

uint16_t FaultyDos::Read(FileHandle h, void* buf, uint32_t n, uint32_t* got) {
  uint16_t code = 0;
  bool fails = SweepFails(&code);
  if (!fails) {
    // A handle that was not opened through this object has no name here, so only the sweep can
    // fail its reads.
    auto name = names_.find(h);
    if (name != names_.end()) {
      auto it = read_faults_.find(name->second);
      fails = it != read_faults_.end() && Fire(&it->second, &code);
    }
  }
  if (fails) {
    // All n bytes are cleared although *got is 0, so whatever the buffer held before does not
    // survive a failed read.
    std::memset(buf, 0, n);
    *got = 0;
    return code;
  }
  return inner_->Read(h, buf, n, got);
}

uint16_t FaultyDos::Write(FileHandle h, const void* buf, uint32_t n, uint32_t* put) {
  uint16_t code = 0;
  if (SweepFails(&code)) {
    *put = 0;
    return code;
  }
  return inner_->Write(h, buf, n, put);
}

uint16_t FaultyDos::Seek(FileHandle h, uint32_t offset) {
  uint16_t code = 0;
  // The inner Dos is not asked, so the file position stays where it was.
  if (SweepFails(&code)) return code;
  return inner_->Seek(h, offset);
}

uint16_t FaultyDos::Position(FileHandle h, uint32_t* offset) {
  uint16_t code = 0;
  if (SweepFails(&code)) {
    *offset = 0;
    return code;
  }
  return inner_->Position(h, offset);
}

uint16_t FaultyDos::Size(FileHandle h, uint32_t* size) {
  uint16_t code = 0;
  if (SweepFails(&code)) {
    *size = 0;
    return code;
  }
  return inner_->Size(h, size);
}

uint16_t FaultyDos::Close(FileHandle h) {
  // Forgotten before the inner close and whatever that answers, so the name cannot stick to a
  // later file with the same handle number.
  names_.erase(h);
  return inner_->Close(h);
}

uint16_t FaultyDos::RegionLock(FileHandle h, uint8_t subfunction, uint32_t start, uint32_t length,
                               bool* carry) {
  // Recorded before the plan is asked, so refused requests are in the list too.
  lock_requests_.push_back(LockRequest{h, subfunction, start, length});
  uint16_t code = 0;
  // The range test must come first, as it guards the index; other subfunctions go to the inner
  // Dos.
  if (subfunction <= 1 && Fire(&lock_faults_[subfunction], &code)) {
    *carry = true;
    return code;
  }
  return inner_->RegionLock(h, subfunction, start, length, carry);
}

uint16_t FaultyDos::ReadLockRegion(FileHandle h, uint32_t start, uint32_t length,
                                   uint32_t wait_ms) {
  shared_lock_requests_.push_back({SharedLockRequest::kRegion, h, start, length});
  uint16_t code = 0;
  // One countdown serves region and whole-file locks: with two refusals planned, a ReadLockRegion
  // and a ShareLockFile use them up.
  if (Fire(&shared_lock_faults_, &code)) return code;
  return inner_->ReadLockRegion(h, start, length, wait_ms);
}

uint16_t FaultyDos::UnlockRegion(FileHandle h, uint32_t start, uint32_t length) {
  shared_lock_requests_.push_back({SharedLockRequest::kRegionRelease, h, start, length});
  return inner_->UnlockRegion(h, start, length);
}

uint16_t FaultyDos::ShareLockFile(FileHandle h, uint32_t wait_ms) {
  shared_lock_requests_.push_back({SharedLockRequest::kFile, h});
  uint16_t code = 0;
  if (Fire(&shared_lock_faults_, &code)) return code;
  return inner_->ShareLockFile(h, wait_ms);
}

uint16_t FaultyDos::UnlockFile(FileHandle h) {
  shared_lock_requests_.push_back({SharedLockRequest::kFileRelease, h});
  return inner_->UnlockFile(h);
}

bool FaultyDos::GetEnv(std::string_view name, std::string* value) const {
  return inner_->GetEnv(name, value);
}
std::string FaultyDos::FullPath(std::string_view path) const { return inner_->FullPath(path); }
char FaultyDos::PathSeparator() const { return inner_->PathSeparator(); }
bool FaultyDos::FindFirst(std::string_view pattern, uint8_t attr_mask) const {
  return inner_->FindFirst(pattern, attr_mask);
}
std::string FaultyDos::CommandTail() const { return inner_->CommandTail(); }
std::vector<std::string> FaultyDos::CommandArguments() const { return inner_->CommandArguments(); }
std::string FaultyDos::LastOpenFailure() const {
  // The plan's text stands until a later Open fails in the inner Dos; an Open that succeeds does
  // not clear it.
  return refused_open_.empty() ? inner_->LastOpenFailure() : refused_open_;
}
int FaultyDos::Exec(std::string_view program, std::string_view args, std::string* why) {
  return inner_->Exec(program, args, why);
}
void FaultyDos::SetLastResortLog(std::string_view path, bool locked) {
  inner_->SetLastResortLog(path, locked);
}
