// The listing dialogue. The title screen and the two questions come first, then
// the host's users are read forward through their source (kit/host/users/), which
// is told of every wait so that a user is never shown older than the last one, and
// each listed user becomes one line; a page ends at a prompt that can stop the
// list, and a caller who is gone ends it at the next user.
#include "door/listing.h"

#include <memory>
#include <string>

#include "base/version.h"
#include "door/area_record.h"
#include "door/colors.h"
#include "door/options.h"
#include "door/prompts.h"
#include "kit/console/fossil.h"
#include "kit/console/hooks.h"
#include "kit/console/idle_wait.h"
#include "kit/console/input.h"
#include "kit/console/output.h"
#include "kit/host/door_state.h"
#include "kit/host/users/user_sources.h"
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
  uint16_t OpenResult = 0;
  UserSource* Users = nullptr;  // open from the page header to the end of the list
  uint32_t SeenWaits = 0;       // IdlePassCount() when the source last heard of one
  UserRecord Record;
  ShortString<35> UpperName;
  ShortString<35> ShownName;
  ShortString<255> Row;  // the row being built, kept here: a new one is 256 bytes to clear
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

// No list without USERS.BBS: the caller and the log are told why.
void ReportMissingUserFile() {
  SendLine(Port(), Colors().ColorKey.str() + "Couldn't open the userlist..");
  SendLine(Port(), "Please warn the SysOp...");
  g_hooks.LogProc("Couldn't read users.bbs! Error: " +
                  IntToStr(-static_cast<int32_t>(g_listing.OpenResult), 0));
  PauseOnline(Port(), 20);
  FossilDone(Port());
}

bool ShowsHandles() { return (ChosenArea().Attribute & kAreaShowsHandles) != 0; }

// The handle where the area shows handles and the user has one, else the name.
void ChooseShownName() {
  if (ShowsHandles()) g_listing.ShownName = g_listing.Users->Alias();
  if (g_listing.ShownName.empty()) g_listing.ShownName = g_listing.Users->Name();
  MakeShown(g_listing.ShownName);
}

// A user the host keeps out of user lists (deleted, hidden) is never shown to
// callers: passed over like one the search does not match. The search looks at
// what the list shows: the name, or in an area of handles the handle (a handle
// must not give away the real name behind it). Only that is read; the rest of a
// user only when listed.
bool PassesFilter() {
  UserSource& users = *g_listing.Users;
  if (!users.Listed()) return false;
  if (g_listing.SearchText.empty()) return true;
  std::string_view name = users.Name();
  if (ShowsHandles()) {
    ChooseShownName();
    name = g_listing.ShownName;
  }
  uint8_t upper[35];
  UpperCopy(reinterpret_cast<const uint8_t*>(name.data()), name.size(), upper);
  g_listing.UpperName = std::string_view(reinterpret_cast<const char*>(upper), name.size());
  return g_listing.UpperName.view().find(g_listing.SearchText.view()) != std::string_view::npos;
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
  SendString(Port(), Prompts().MorePromptText);
  const char stop = Prompts().StopKey;
  uint8_t key = AskKey(Port(), std::string{stop, '\r'}, static_cast<uint8_t>(stop));
  key = AsciiUpper(key);
  g_listing.StopListing = key == static_cast<uint8_t>(stop);
  // The caller may have read the page for minutes, even with the key typed ahead.
  g_listing.Users->ForgetReadAhead();
  if (!g_listing.StopListing) SendPageHeader();
}

// One pass of the loop for the record just read: the search, the area's access,
// the row, the paging.
void ListRecord() {
  if (!PassesFilter()) return;
  g_listing.Users->Read(&g_listing.Record);
  const UserRecord& user = g_listing.Record;
  const bool access = HasAreaAccess(ChosenArea(), user);
  ShortString<255>& row = g_listing.Row;
  if (g_listing.ListChoice == 'A') {
    row = Colors().ColorKey.view();
    row += access ? "+ " : "  ";
    if (g_listing.ShownName.empty()) ChooseShownName();
    SendUserLine(user, row);
  } else if (access) {
    if (g_listing.ShownName.empty()) ChooseShownName();
    row = "  ";
    SendUserLine(user, row);
  }
  PagingCheck();
}

// Every record, one the search passes over too, looks at the caller first: one who
// hung up (a host's SIGTERM counts as that), or whose time ran out while the line
// was full, ends the list as a stop at a paging prompt would.
bool CallerGone() { return !CarrierPresent(Port()) || g_door.session.OutputCutOff; }

// Users read ahead before the door last waited are read again: the source is told
// of every wait since the last user.
UserStep NextUser() {
  if (IdlePassCount() != g_listing.SeenWaits) {
    g_listing.SeenWaits = IdlePassCount();
    g_listing.Users->ForgetReadAhead();
  }
  return g_listing.Users->Next();
}

void ListLoop() {
  g_listing.SeenWaits = IdlePassCount();
  while (!g_listing.StopListing) {
    if (CallerGone()) {
      g_listing.StopListing = true;
      break;
    }
    g_listing.ShownName.clear();
    UserStep step = NextUser();
    if (step == UserStep::kEnd) break;
    if (step == UserStep::kUnreadable) continue;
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

ListingResult RunListing(std::string* why) {
  g_listing = Listing{};
  ClearScreen(Port());
  AskSearchText();
  AskListChoice();
  g_listing.ListTitle = g_listing.ListChoice == 'T'
                            ? "of the " + ShownText(ChosenArea().Name).str() + " area"
                            : std::string("of all users on this BBS");
  SendPageHeader();

  std::unique_ptr<UserSource> users = MakeUserSource(g_door.host.Users);
  std::string where;
  g_listing.OpenResult = users ? users->Open(&where) : uint16_t{kDosFileNotFound};
  if (g_listing.OpenResult != kDosOk) {
    if (!users) where = "no source of users of the kind '" + g_door.host.Users.Kind + "'";
    if (why != nullptr) *why = where;
    ReportMissingUserFile();
    return ListingResult::kUsersFileMissing;
  }
  g_listing.Users = users.get();
  ListLoop();
  g_listing.Users = nullptr;
  users.reset();

  if (!g_listing.StopListing) {
    SendLine(Port(), "");
    SendString(Port(), Prompts().ContinuePromptText);
    (void)AskKey(Port(), "\r", '\r');
  }
  return ListingResult::kDone;
}

void ListUsers() {
  if (RunListing() == ListingResult::kUsersFileMissing) Halt();
}
