// The listing dialogue. The title screen and the two questions come first, then
// USERS.BBS is read forward one record per read (the end checked against the
// file's current size each time, since other nodes may change it) and each listed
// user becomes one line; a page ends at a prompt that can stop the list.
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
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/host/door_state.h"
#include "kit/host/utilities.h"
#include "platform/dos.h"
#include "platform/exit_chain.h"
#include "platform/machine.h"

namespace {

constexpr int kPageOverhead = 7;  // header, blank and prompt lines of a page

struct Listing {
  ShortString<35> SearchText;
  char ListChoice = 'A';
  ShortString<80> ListTitle;
  uint8_t LineCount = 0;
  bool StopListing = false;
  FileHandle UserFile = -1;
  uint32_t UserFilePos = 0;  // where UserFile stands: only the list moves it
  uint16_t OpenResult = 0;
  UserRecord Record;
  ShortString<35> UpperName;
  ShortString<35> ShownName;
};

Listing g_listing;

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

// Step 14: no list without USERS.BBS.
void ReportMissingUserFile() {
  SendLine(Port(), Colors().ColorKey.str() + "Couldn't open the userlist..");
  SendLine(Port(), "Please warn the SysOp...");
  g_hooks.LogProc("Couldn't read users.bbs! Error: " +
                  IntToStr(-static_cast<int32_t>(g_listing.OpenResult), 0));
  PauseOnline(Port(), 20);
  FossilDone(Port());
}

enum class ReadOutcome { kRecord, kIncomplete, kEnd };

// One whole record, or why not. The end is the file's size at this moment: a read
// that succeeds with no byte stands at it, so the common case costs one system call
// (the position is counted here, not asked for). A read that fails is passed over
// like an incomplete record: the position moves on by one record, unless the size
// says the file ends there, so a failing read can never hold the loop on one spot.
ReadOutcome ReadNextRecord() {
  Dos& dos = *TheMachine().dos;
  const uint32_t pos = g_listing.UserFilePos;
  std::array<uint8_t, kUserRecordSize> bytes{};
  uint32_t got = 0;
  if (dos.Read(g_listing.UserFile, bytes.data(), kUserRecordSize, &got) == kDosOk) {
    if (got == 0) return ReadOutcome::kEnd;
    g_listing.UserFilePos = pos + got;
    if (got < kUserRecordSize) return ReadOutcome::kIncomplete;
    g_listing.Record = ParseUserRecord(bytes.data());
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

void SkipFirstRecord() {
  std::array<uint8_t, kUserRecordSize> bytes{};
  uint32_t got = 0;
  (void)TheMachine().dos->Read(g_listing.UserFile, bytes.data(), kUserRecordSize, &got);
  g_listing.UserFilePos += got;
}

// A deleted record, or a user who asked to be left out of user lists, is never
// shown to callers: passed over like a record the search does not match.
bool PassesFilter(const UserRecord& user) {
  if (user.deleted() || user.hidden()) return false;
  g_listing.UpperName = user.Name.view();
  UpcaseStrInPlace(g_listing.UpperName);
  return g_listing.SearchText.empty() ||
         g_listing.UpperName.view().find(g_listing.SearchText.view()) != std::string_view::npos;
}

void ChooseShownName(const UserRecord& user) {
  if (ChosenArea().Attribute & kAreaShowsHandles)
    g_listing.ShownName = ReadUserHandle(user.XiRecord);
  if (g_listing.ShownName.empty()) g_listing.ShownName = user.Name.view();
  g_listing.ShownName = ShownText(g_listing.ShownName);
}

void SendUserLine(const UserRecord& user) {
  const std::string name = g_listing.ShownName.str();
  SendString(Port(), Colors().ColorName.str() + name +
                         RepeatChar(static_cast<uint8_t>(36 - name.size()), ' ') + " ");
  const std::string location = ShownText(user.Location).str();
  SendString(Port(), Colors().ColorNormal.str() + location +
                         RepeatChar(static_cast<uint8_t>(25 - location.size()), ' ') + " ");
  SendString(Port(),
             ShownText(user.LastLoginFirst).str() + " " + ShownText(user.LastLoginSecond).str());
  SendLine(Port(), "");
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

// One pass of the loop for the record just read (steps 16.3 to 16.10).
void ListRecord() {
  const UserRecord& user = g_listing.Record;
  if (!PassesFilter(user)) return;
  const bool access = HasAreaAccess(ChosenArea(), user);
  if (g_listing.ListChoice == 'A') {
    SendString(Port(), Colors().ColorKey);
    SendString(Port(), access ? "+ " : "  ");
    ChooseShownName(user);
    SendUserLine(user);
  } else if (access) {
    ChooseShownName(user);
    SendString(Port(), "  ");
    SendUserLine(user);
  }
  PagingCheck();
}

void ListLoop() {
  if (ConfigByte(config_ra::kSkipFirstUser) != 0) SkipFirstRecord();
  while (!g_listing.StopListing) {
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
