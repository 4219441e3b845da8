// The listing dialogue. The title screen and the two questions come first, then
// USERS.BBS is read forward in blocks of many records (each block ending where the
// file ends at that moment, since other nodes may append to it) and each listed
// user becomes one line; a page ends at a prompt that can stop the list, and a
// caller who is gone ends it at the next record.
#include "door/listing.h"

#include <array>
#include <string>

#include "base/version.h"
#include "door/area_record.h"
#include "door/colors.h"
#include "door/options.h"
#include "door/user_record.h"
#include "kit/console/fossil.h"
#include "kit/console/hooks.h"
#include "kit/console/idle_wait.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "platform/dos.h"
#include "platform/exit_chain.h"
#include "platform/machine.h"

namespace {

constexpr int kPageOverhead = 7;       // header, blank and prompt lines of a page
constexpr size_t kBlockRecords = 414;  // 65412 bytes: a read of at most 64 KiB

// Records read ahead, in g_block_bytes (apart from the dialogue's state, so that
// its reset does not touch 64 KiB the list may never need). Those read before the
// door last waited (at a paging prompt, or for a slow line) are read again, so a
// record is never shown older than the last wait before it, and an append or a
// shrink since is seen.
struct UserBlock {
  uint32_t file_pos = 0;  // where the block began in the file
  size_t filled = 0;      // whole records read, in bytes
  size_t next = 0;        // the next record's offset in bytes
  bool cut = false;       // the read ended inside a record: the file's end
  uint32_t passes = 0;    // IdlePassCount() when it was read
};

struct Listing {
  ShortString<35> SearchText;
  char ListChoice = 'A';
  ShortString<80> ListTitle;
  uint8_t LineCount = 0;
  bool StopListing = false;
  FileHandle UserFile = -1;
  uint32_t UserFilePos = 0;  // where UserFile stands: only the list moves it
  uint16_t OpenResult = 0;
  UserBlock Block;
  const uint8_t* RecordBytes = nullptr;  // the record just read, in Block
  UserRecord Record;
  ShortString<35> UpperName;
  ShortString<35> ShownName;
  ShortString<255> Row;  // the row being built, kept here: a new one is 256 bytes to clear
};

Listing g_listing;
uint8_t g_block_bytes[kBlockRecords * kUserRecordSize];

uint16_t Port() { return Options().Port; }

void AskSearchText() {
  SendLine(Port(), std::string(Colors().ColorBar) + CenterStr("-=( Vostrelline " PARDAVEL_NAME
                                                              " version " PARDAVEL_VERSION " )=-"));
  SendLine(Port(), std::string(Colors().ColorBar) +
                       CenterStr(" -=( Area : " + ShownText(ChosenArea().Name).str() + " )=-") +
                       Colors().ColorNormal.str());
  SendLine(Port(), "");
  SendLine(Port(), Colors().ColorNormal.str() + "Type a searchstring or press [" +
                       Colors().ColorKey.str() + "RETURN" + Colors().ColorNormal.str() +
                       "] for all users.");
  SendString(Port(), "Searchstring: " + Colors().ColorInput.str());
  ShortString<255> typed;
  InputLine(Port(), typed, 35);
  g_listing.SearchText = typed.view();
  UpcaseStrInPlace(g_listing.SearchText);
}

void AskListChoice() {
  if (Options().AreaNr == 0) {
    g_listing.ListChoice = 'A';
    return;
  }
  SendLine(Port(), "");
  SendLine(Port(), "");
  const std::string normal = Colors().ColorNormal.str();
  const std::string key = Colors().ColorKey.str();
  SendString(Port(), normal + "Show All users or only the users with access to This area? [" + key +
                         "a" + normal + "/" + key + "T" + normal +
                         "] :" + Colors().ColorInput.str());
  uint8_t answer = AskKey(Port(), "AT\r", 'T');
  answer = AsciiUpper(answer);
  SendLine(Port(), "");
  g_listing.ListChoice = answer == '\r' ? 'T' : static_cast<char>(answer);
}

// No list without USERS.BBS: the caller and the log are told why.
void ReportMissingUserFile() {
  SendLine(Port(), Colors().ColorKey.str() + "Couldn't open the userlist..");
  SendLine(Port(), "Please warn the SysOp...");
  g_hooks.LogProc("Couldn't read users.bbs! Error: " +
                  IntToStr(-static_cast<int32_t>(g_listing.OpenResult), 0));
  PauseOnline(Port(), 20);
  FossilDone(Port());
}

enum class ReadOutcome { kRecord, kIncomplete, kEnd };

// The next block from where the file stands. The end is the file's size at this
// moment: a read that succeeds with no byte stands at it, so the common case costs
// one system call per block (the position is counted here, not asked for). A read
// that ends inside a record leaves that piece to be passed over as an incomplete
// record, as a short read of one record was. A read that fails is passed over like
// an incomplete record: the position moves on by one record, unless the size says
// the file ends there, so a failing read can never hold the loop on one spot.
ReadOutcome ReadBlock() {
  Dos& dos = *TheMachine().dos;
  UserBlock& block = g_listing.Block;
  const uint32_t pos = g_listing.UserFilePos;
  uint32_t got = 0;
  block.filled = block.next = 0;
  block.cut = false;
  if (dos.Read(g_listing.UserFile, g_block_bytes, sizeof g_block_bytes, &got) == kDosOk) {
    if (got == 0) return ReadOutcome::kEnd;
    g_listing.UserFilePos = pos + got;
    block.file_pos = pos;
    block.filled = got - got % kUserRecordSize;
    block.cut = got % kUserRecordSize != 0;
    block.passes = IdlePassCount();
    return ReadOutcome::kRecord;
  }
  uint32_t size = 0;
  if (dos.Size(g_listing.UserFile, &size) != kDosOk || pos >= size ||
      dos.Seek(g_listing.UserFile, pos + kUserRecordSize) != kDosOk) {
    return ReadOutcome::kEnd;
  }
  g_listing.UserFilePos = pos + kUserRecordSize;
  return ReadOutcome::kIncomplete;
}

// After a wait the rest of the block goes; the file is read again from the next
// record. A seek that fails keeps the block: it is still what the file held.
void DropBlockReadBeforeAWait() {
  UserBlock& block = g_listing.Block;
  if (block.passes == IdlePassCount() || (block.next >= block.filled && !block.cut)) return;
  block.passes = IdlePassCount();
  const auto pos = static_cast<uint32_t>(block.file_pos + block.next);
  if (TheMachine().dos->Seek(g_listing.UserFile, pos) != kDosOk) return;
  g_listing.UserFilePos = pos;
  block.filled = block.next = 0;
  block.cut = false;
}

// One whole record, or why not.
ReadOutcome ReadNextRecord() {
  UserBlock& block = g_listing.Block;
  DropBlockReadBeforeAWait();
  if (block.next >= block.filled) {
    if (block.cut) {
      block.cut = false;
      return ReadOutcome::kIncomplete;
    }
    ReadOutcome outcome = ReadBlock();
    if (outcome != ReadOutcome::kRecord) return outcome;
    if (block.filled == 0) return ReadNextRecord();  // only a piece of one: incomplete
  }
  g_listing.RecordBytes = g_block_bytes + block.next;
  block.next += kUserRecordSize;
  return ReadOutcome::kRecord;
}

void SkipFirstRecord() {
  std::array<uint8_t, kUserRecordSize> bytes{};
  uint32_t got = 0;
  (void)TheMachine().dos->Read(g_listing.UserFile, bytes.data(), kUserRecordSize, &got);
  g_listing.UserFilePos += got;
}

// A deleted record, or a user who asked to be left out of user lists, is never
// shown to callers: passed over like a record the search does not match. Only the
// name and the two marks are looked at; the rest is parsed for a listed user.
bool PassesFilter(const uint8_t* record) {
  if (UserRecordHidden(record)) return false;
  std::string_view name = UserRecordName(record);
  uint8_t upper[35];
  UpperCopy(reinterpret_cast<const uint8_t*>(name.data()), name.size(), upper);
  g_listing.UpperName = std::string_view(reinterpret_cast<const char*>(upper), name.size());
  return g_listing.SearchText.empty() ||
         g_listing.UpperName.view().find(g_listing.SearchText.view()) != std::string_view::npos;
}

void ChooseShownName(const UserRecord& user) {
  if (ChosenArea().Attribute & kAreaShowsHandles)
    g_listing.ShownName = ReadUserHandle(user.XiRecord);
  if (g_listing.ShownName.empty()) g_listing.ShownName = user.Name.view();
  MakeShown(g_listing.ShownName);
}

// text appended, made safe to show as MakeShown does.
template <size_t N>
void AppendShown(ShortString<255>& row, const ShortString<N>& text) {
  const size_t start = row.size();
  row += text.view();
  if (HasControl(reinterpret_cast<const uint8_t*>(text.data()), text.size())) MakeShown(row, start);
}

// text made safe to show, then RepeatChar(width - its length, ' ') and one blank:
// a column of the row.
template <size_t N>
void AppendColumn(ShortString<255>& piece, const ShortString<N>& text, size_t width) {
  AppendShown(piece, text);
  const auto fill = static_cast<uint8_t>(width - text.size());
  if (g_door.settings.GraphicsMode == 2) {
    piece += RepeatChar(fill, ' ');
  } else {
    piece.append(fill, ' ');
  }
  piece += ' ';
}

// The row of a listed user after its mark (name or handle, location, last login),
// built on the stack and sent with the mark as one text: the very bytes of the
// separate sends, in one call for the driver and the emulator instead of six.
void SendUserLine(const UserRecord& user, ShortString<255>& row) {
  row += Colors().ColorName.view();
  AppendColumn(row, g_listing.ShownName, 36);
  row += Colors().ColorNormal.view();
  AppendColumn(row, user.Location, 25);
  AppendShown(row, user.LastLoginFirst);
  row += ' ';
  AppendShown(row, user.LastLoginSecond);
  row += "\r\n";
  SendString(Port(), row);
  if (g_door.settings.PauseEachPage) ++g_listing.LineCount;
}

void PagingCheck() {
  if (static_cast<int>(g_listing.LineCount) !=
      static_cast<int>(g_door.settings.ScreenLines) - kPageOverhead) {
    return;
  }
  g_listing.LineCount = 0;
  SendLine(Port(), "");
  SendString(Port(), g_door.settings.MorePromptText);
  const char stop = g_door.settings.StopKey;
  uint8_t key = AskKey(Port(), std::string{stop, '\r'}, static_cast<uint8_t>(stop));
  key = AsciiUpper(key);
  g_listing.StopListing = key == static_cast<uint8_t>(stop);
  if (!g_listing.StopListing) SendPageHeader();
}

// One pass of the loop for the record just read: the search, the area's access,
// the row, the paging.
void ListRecord() {
  if (!PassesFilter(g_listing.RecordBytes)) return;
  g_listing.Record = ParseUserRecord(g_listing.RecordBytes);
  const UserRecord& user = g_listing.Record;
  const bool access = HasAreaAccess(ChosenArea(), user);
  ShortString<255>& row = g_listing.Row;
  if (g_listing.ListChoice == 'A') {
    row = Colors().ColorKey.view();
    row += access ? "+ " : "  ";
    ChooseShownName(user);
    SendUserLine(user, row);
  } else if (access) {
    ChooseShownName(user);
    row = "  ";
    SendUserLine(user, row);
  }
  PagingCheck();
}

// Every record, one the search passes over too, looks at the caller first: one who
// hung up (a host's SIGTERM counts as that), or whose time ran out while the line
// was full, ends the list as a stop at a paging prompt would.
bool CallerGone() { return !CarrierPresent(Port()) || g_door.session.OutputCutOff; }

void ListLoop() {
  if (ConfigByte(config_ra::kSkipFirstUser) != 0) SkipFirstRecord();
  while (!g_listing.StopListing) {
    if (CallerGone()) {
      g_listing.StopListing = true;
      break;
    }
    g_listing.ShownName.clear();
    ReadOutcome outcome = ReadNextRecord();
    if (outcome == ReadOutcome::kEnd) break;
    if (outcome == ReadOutcome::kIncomplete) continue;
    ListRecord();
  }
}

}  // namespace

void SendPageHeader() {
  ClearScreen(Port());
  SendLine(Port(), Colors().ColorBar.str() +
                       CenterStr("-=( Userlist " + g_listing.ListTitle.str() + " )=-") +
                       Colors().ColorNormal.str());
  SendLine(Port(), "");
  SendLine(Port(),
           Colors().ColorNormal.str() +
               "  User                                 Location                  Last login");
  SendLine(Port(), Colors().ColorKey.str() + RepeatChar(79, Colors().SepChar));
}

ListingResult RunListing() {
  g_listing = Listing{};
  ClearScreen(Port());
  AskSearchText();
  AskListChoice();
  g_listing.ListTitle = g_listing.ListChoice == 'T'
                            ? "of the " + ShownText(ChosenArea().Name).str() + " area"
                            : std::string("of all users on this BBS");
  SendPageHeader();

  PrepareUserFileDir();
  SetFileMode(kModeReadDenyNone);
  g_listing.OpenResult =
      TheMachine().dos->Open(UserFileDir() + "Users.BBS", FileMode(), &g_listing.UserFile);
  if (g_listing.OpenResult != kDosOk) {
    ReportMissingUserFile();
    return ListingResult::kUsersFileMissing;
  }
  ListLoop();
  TheMachine().dos->Close(g_listing.UserFile);
  g_listing.UserFile = -1;

  if (!g_listing.StopListing) {
    SendLine(Port(), "");
    SendString(Port(), g_door.settings.ContinuePromptText);
    (void)AskKey(Port(), "\r", '\r');
  }
  return ListingResult::kDone;
}

void ListUsers() {
  if (RunListing() == ListingResult::kUsersFileMissing) Halt();
}
