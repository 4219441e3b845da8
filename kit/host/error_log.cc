// The host's log and SHARE region locking. One line per append: "> HH:MM:SS  text"
// CR LF, at most 69 bytes, written by one append-mode write at the true end of the
// file under a 69-byte region lock at the end position read before it. The machine's
// last resort is told the log's name, for a failure that ends the door at once.
//
// Choices of our own: a text longer than 55 characters is wrapped onto
// further lines of the same time stamp, each appended and locked like the first, so
// every line ends in CR LF and lies inside its own lock. Control bytes in the text
// become blanks (a CR or LF would break the line format). An empty log name means
// ERROR.LOG in the current directory. Once the lock is held, a node whose end
// position was overtaken by another node's line lets go and locks the new end. A
// line that a full disk or a file size limit took only part of is cut back to where
// it began. A refused request is asked again after a pause, the pauses together two
// seconds, so that another writer that holds its lock a while (a slow disk, another
// program) has finished its line before this one is written regardless.
#include "kit/host/error_log.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "kit/host/door_state.h"
#include "kit/host/local_screen.h"
#include "kit/host/utilities.h"
#include "platform/machine.h"

namespace {

constexpr uint32_t kLockLength = 69;  // the longest line, CR LF included
constexpr size_t kTextPerLine = 55;   // what fits behind the time stamp
constexpr size_t kMaxText = 255;
constexpr int kMaxEndChases = 10;
constexpr char kDefaultLogName[] = "ERROR.LOG";
constexpr uint8_t kLockSub = 0, kUnlockSub = 1;
constexpr uint32_t kRetrySpreadMs = 2000;  // all the pauses between refused requests

// The shared retry loop of LockRegion and UnlockRegion. The pauses are the
// platform's waits (the speaker's Delay), never a sleep of the kit's own.
bool RegionRequest(uint8_t subfunction, FileHandle file, uint32_t start, uint32_t length) {
  if (!g_door.settings.UseShare) return true;
  Dos& dos = *TheMachine().dos;
  const int retries = g_door.settings.LockRetries;
  const auto pause =
      static_cast<uint16_t>(kRetrySpreadMs / static_cast<uint32_t>(std::max(retries, 1)));
  g_door.session.LastShareResult = 0;
  int refusals = 0;
  bool carry = false;
  for (;;) {
    carry = false;
    g_door.session.LastShareResult = dos.RegionLock(file, subfunction, start, length, &carry);
    if (!carry || refusals++ >= retries) break;
    TheMachine().speaker->Delay(pause);
  }
  return !carry;
}

std::string TimeStamp() {
  TimeOfDay now = TheMachine().clock->Now();
  std::string stamp =
      IntToStr(now.hours, 2) + ":" + IntToStr(now.minutes, 2) + ":" + IntToStr(now.seconds, 2);
  for (char& c : stamp) {
    if (c == ' ') c = '0';
  }
  return stamp;
}

std::string LogName() {
  if (g_door.settings.ErrorLogName.empty()) return kDefaultLogName;
  return g_door.settings.ErrorLogName;
}

// Locks kLockLength bytes at the file's end; *start is where the lock begins.
bool LockEnd(Dos& dos, FileHandle h, uint32_t* start) {
  for (int chase = 0;; ++chase) {
    if (dos.Size(h, start) != kDosOk) *start = 0;
    if (!LockRegion(h, *start, kLockLength)) return false;
    uint32_t now = 0;
    if (!g_door.settings.UseShare || chase == kMaxEndChases || dos.Size(h, &now) != kDosOk ||
        now == *start) {
      return true;
    }
    // Another node's line landed between our size and our lock: that end is stale.
    if (!UnlockRegion(h, *start, kLockLength)) return true;
  }
}

// Creating truncates, and another node may have just made the file and written to
// it: create only when an open found no file and a search finds none either. That
// window is narrow but open; an append open that makes a missing file itself (no
// truncation) closes it, and then Create is never reached.
uint16_t OpenOrCreate(Dos& dos, const std::string& name, FileHandle* h) {
  uint16_t r = dos.OpenAppend(name, FileMode(), h);
  if (r != kDosFileNotFound || FileExists(name)) return r;  // never truncate a log
  FileHandle created = -1;
  if (dos.Create(name, &created) == kDosOk) dos.Close(created);
  return dos.OpenAppend(name, FileMode(), h);
}

// A line is whole or not there at all: the part a full disk took is cut off again,
// so the next line, this node's or another's, starts on a line of its own. Only
// while the part is still the file's end: a line appended after it stays.
void TakeBackPart(Dos& dos, FileHandle h, uint32_t put) {
  uint32_t end = 0, size = 0;
  if (dos.Position(h, &end) != kDosOk || dos.Size(h, &size) != kDosOk) return;
  if (end != size || end < put || dos.Seek(h, end - put) != kDosOk) return;
  uint32_t none = 0;
  (void)dos.Write(h, nullptr, 0, &none);  // a write of no bytes sets the size
}

void AppendLine(const std::string& line) {
  Dos& dos = *TheMachine().dos;
  SetFileMode(kModeReadWriteDenyNone);
  std::string name = LogName();
  FileHandle h = -1;
  if (OpenOrCreate(dos, name, &h) != kDosOk) {
    SetFileMode(kModeReadDenyNone);  // the line is lost; no state is left behind
    return;
  }
  uint32_t start = 0;
  if (!LockEnd(dos, h, &start)) {
    LocalWriteLine("LockError " + IntToStr(g_door.session.LastShareResult, 0));
  }
  uint32_t put = 0;
  (void)dos.Write(h, line.data(), static_cast<uint32_t>(line.size()), &put);  // not reported
  if (put > 0 && put < line.size()) TakeBackPart(dos, h, put);
  if (!UnlockRegion(h, start, kLockLength)) {
    LocalWriteLine("UnLockError " + IntToStr(g_door.session.LastShareResult, 0));
  }
  dos.Close(h);
  SetFileMode(kModeReadDenyNone);
}

}  // namespace

bool ShareInstalled() {
  g_door.session.LastShareResult = 0;
  bool carry = false;
  g_door.session.LastShareResult = TheMachine().dos->RegionLock(0, kUnlockSub, 0, 0, &carry);
  return g_door.session.LastShareResult != kDosInvalidFunction;
}

bool LockRegion(FileHandle file, uint32_t start, uint32_t length) {
  return RegionRequest(kLockSub, file, start, length);
}

bool UnlockRegion(FileHandle file, uint32_t start, uint32_t length) {
  return RegionRequest(kUnlockSub, file, start, length);
}

void WriteErrorLog(std::string_view text) {
  std::string clean(text.substr(0, kMaxText));
  // Only a byte below 32 could break the line or move the reader's cursor; DEL is
  // written as it came, as the log has always had it.
  BlankControls(clean.data(), clean.size(), ' ', [](uint8_t c) { return c < 32; });
  const std::string head = "> " + TimeStamp() + "  ";
  size_t at = 0;
  do {
    AppendLine(head + clean.substr(at, kTextPerLine) + "\r\n");
    at += kTextPerLine;
  } while (at < clean.size());
}

void NameLogForLastResort() {
  TheMachine().dos->SetLastResortLog(LogName(), g_door.settings.UseShare);
}
