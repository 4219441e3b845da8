// The listing dialogue. The title screen and the two questions come first, then
// the host's users are read forward through their source (kit/host/users/), which
// is told of every wait so that a user is never shown older than the last one, and
// each listed user becomes one row, put together in fixed places of a row laid out
// once for the list; the rows go to the caller many at a time. A page ends at a
// prompt that can stop the list, and a caller who is gone ends it within the next
// block of users.
#include "door/listing.h"

#include <algorithm>
#include <cstring>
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
// The caller is looked at (a driver call) before every this many users and before
// every prompt: some microseconds of list apart, a hang-up still ends it at once.
constexpr uint32_t kUsersPerLook = 64;
constexpr size_t kRowMost = 255;  // a row never grew past its ShortString<255>
// Rows gathered before they go out as one text: one block for the driver.
constexpr size_t kRowsBytes = 65535 - kRowMost;
constexpr size_t kLayoutCopy = 128;  // the longest layout: colours of 20 and the columns
constexpr size_t kLayoutGap = 32;    // a colour of 20 between the name's column and the next

// A row as the list lays it out once: the colours, the mark's place and the blank
// columns; each user's texts are copied into their places.
struct RowLayout {
  char text[kRowMost] = {};
  size_t fixed = 0;            // the layout's length: the last login follows it
  size_t mark = kRowMost;      // where '+' marks access; kRowMost: no mark
  size_t name = 0, place = 0;  // where the name and the location go
  bool in_use = false;         // false: AVATAR, whose blank runs are codes of their own
};

struct Listing {
  ShortString<35> SearchText;
  char ListChoice = 'A';
  ShortString<80> ListTitle;
  uint8_t LineCount = 0;
  bool StopListing = false;
  uint16_t OpenResult = 0;
  UserSource* Users = nullptr;  // open from the page header to the end of the list
  uint32_t SeenWaits = 0;       // IdlePassCount() when the source last heard of one
  uint32_t UntilLook = 0;       // users until the caller is looked at again
  UserRecord Record;
  ShortString<35> ShownName;
  ShortString<255> Row;  // the row being built where no layout serves (AVATAR)
  RowLayout Layout;
  // The chosen area as the list sees it, decided once: it cannot change meanwhile.
  bool Handles = false;    // its users are searched and shown by handle
  bool EveryoneIn = true;  // no level and no flag: every user has access
};

// The rows not yet handed to the driver; kept apart from g_listing, which is
// cleared whole at every start. While the line takes them without a wait they go
// a whole block at a time; a line that made the door wait gets them at every look
// at the caller, so that none is much older than the line's pace.
char g_rows[kRowsBytes + kRowMost];
size_t g_rows_used = 0;
bool g_line_keeps_up = true;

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

bool ShowsHandles() { return g_listing.Handles; }

bool HasChosenAccess(const std::array<uint8_t, 4>& flags, uint16_t level) {
  return g_listing.EveryoneIn || HasAreaAccess(ChosenArea(), flags, level);
}

// The handle where the area shows handles and the user has one, else the name.
void ChooseShownName() {
  if (ShowsHandles()) g_listing.ShownName = g_listing.Users->Alias();
  if (g_listing.ShownName.empty()) g_listing.ShownName = g_listing.Users->Name();
  MakeShown(g_listing.ShownName);
}

// A user the host keeps out of user lists (deleted, hidden) is never shown to
// callers: passed over like one the search does not match. The search looks at
// what the list shows: the name, or in an area of handles the handle (a handle
// must not give away the real name behind it). Only that is read, and only a name
// as long as the search at least is upper-cased to be searched; the rest of a user
// only when listed.
bool PassesFilter() {
  UserSource& users = *g_listing.Users;
  if (!users.Listed()) return false;
  const std::string_view search = g_listing.SearchText.view();
  if (search.empty()) return true;
  std::string_view name = users.Name();
  if (ShowsHandles()) {
    ChooseShownName();
    name = g_listing.ShownName;
  }
  const size_t n = std::min<size_t>(name.size(), ShortString<35>::kMax);
  if (n < search.size()) return false;
  char upper[ShortString<35>::kMax];
  UpperCopy(reinterpret_cast<const uint8_t*>(name.data()), n, reinterpret_cast<uint8_t*>(upper));
  return std::string_view(upper, n).find(search) != std::string_view::npos;
}

// What is gathered goes to the caller.
void SendRows() {
  if (g_rows_used == 0) return;
  const uint32_t waits = IdlePassCount();
  SendString(Port(), std::string_view(g_rows, g_rows_used));
  g_rows_used = 0;
  g_line_keeps_up = IdlePassCount() == waits;
}

void KeepRow(std::string_view row) {
  std::memcpy(g_rows + g_rows_used, row.data(), row.size());
  g_rows_used += row.size();
  if (g_rows_used >= kRowsBytes) SendRows();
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

// The row of a listed user after its mark (name or handle, location, last login)
// where no layout serves: built piece by piece, as the separate sends were.
void BuildUserLine(const UserRecord& user, ShortString<255>& row) {
  row += Colors().ColorName.view();
  AppendColumn(row, g_listing.ShownName, 36);
  row += Colors().ColorNormal.view();
  AppendColumn(row, user.Location, 25);
  AppendShown(row, user.LastLoginFirst);
  row += ' ';
  AppendShown(row, user.LastLoginSecond);
  row += "\r\n";
}

// The layout of every row of this list: the mark's colour and place (only where
// all users are listed), the name's colour and 36 places and a blank, the
// location's colour and 25 places and a blank; the last login follows.
void LayOutRows() {
  RowLayout& l = g_listing.Layout;
  l = RowLayout{};
  if (g_door.settings.GraphicsMode == 2) return;
  std::string text;
  if (g_listing.ListChoice == 'A') {
    text += Colors().ColorKey.view();
    l.mark = text.size();
  }
  text += "  ";
  text += Colors().ColorName.view();
  l.name = text.size();
  text.append(37, ' ');
  text += Colors().ColorNormal.view();
  l.place = text.size();
  text.append(26, ' ');
  l.fixed = text.size();
  std::memcpy(l.text, text.data(), text.size());
  l.in_use = l.fixed <= kLayoutCopy;
}

// A user read whole, seen as a source that holds its texts in place sees it: each
// text in a room of as many bytes as its ShortString (StoreTextColumn reads only those).
UserInPlace InPlaceOf(const UserRecord& user) {
  UserInPlace u;
  u.Name = user.Name.data();
  u.NameSize = static_cast<uint8_t>(user.Name.size());
  u.Location = user.Location.data();
  u.LocationSize = static_cast<uint8_t>(user.Location.size());
  u.LastLoginFirst = user.LastLoginFirst.data();
  u.LastLoginFirstSize = static_cast<uint8_t>(user.LastLoginFirst.size());
  u.LastLoginSecond = user.LastLoginSecond.data();
  u.LastLoginSecondSize = static_cast<uint8_t>(user.LastLoginSecond.size());
  u.Flags = user.Flags;
  u.Level = user.Level;
  return u;
}

// The row in the layout, written left to right at the end of the rows gathered,
// each piece over what the one before wrote past its end: the fixed part, the
// name's column (its blank included) and again what follows it there, the
// location's column, the last login and CR LF. Each text made safe to show, as
// MakeShown does, and blank-filled, as whole blocks of 16 bytes. Returns the row's
// end; it is kept only by KeepRowUpTo.
char* LayOutRow(const UserInPlace& t, bool access) {
  const RowLayout& l = g_listing.Layout;
  char* row = g_rows + g_rows_used;
  std::memcpy(row, l.text, kLayoutCopy);
  if (l.mark < kRowMost && access) row[l.mark] = '+';
  StoreTextColumn<35>(row + l.name, t.Name, t.NameSize);             // 48 bytes
  std::memcpy(row + l.name + 37, l.text + l.name + 37, kLayoutGap);  // the location's colour
  StoreTextColumn<25>(row + l.place, t.Location, t.LocationSize);    // 32 bytes
  char* end = row + l.fixed;
  StoreTextColumn<5>(end, t.LastLoginFirst, t.LastLoginFirstSize);
  end += t.LastLoginFirstSize;
  *end++ = ' ';
  StoreTextColumn<9>(end, t.LastLoginSecond, t.LastLoginSecondSize);
  end += t.LastLoginSecondSize;
  *end++ = '\r';
  *end++ = '\n';
  return end;
}

void KeepRowUpTo(const char* end) {
  g_rows_used = static_cast<size_t>(end - g_rows);
  if (g_rows_used >= kRowsBytes) SendRows();
  if (g_door.settings.PauseEachPage) ++g_listing.LineCount;
}

// One listed user's row where no layout serves (AVATAR), with its mark where all
// users are listed.
void KeepBuiltRow(const UserRecord& user, bool access) {
  ShortString<255>& row = g_listing.Row;
  if (g_listing.ListChoice == 'A') {
    row = Colors().ColorKey.view();
    row += access ? "+ " : "  ";
  } else {
    row = "  ";
  }
  BuildUserLine(user, row);
  KeepRow(row);
  if (g_door.settings.PauseEachPage) ++g_listing.LineCount;
}

// Every user, one the search passes over too, looks at the time the caller has
// (the output cut off when it ran out while the line was full); the caller's line
// is looked at once a block of users and before every prompt. One who hung up (a
// host's SIGTERM counts as that) ends the list as a stop at a paging prompt would.
bool CallerGone() { return !CarrierPresent(Port()) || g_door.session.OutputCutOff; }

void PagingCheck() {
  if (static_cast<int>(g_listing.LineCount) !=
      static_cast<int>(g_door.settings.ScreenLines) - kPageOverhead) {
    return;
  }
  g_listing.LineCount = 0;
  SendRows();
  if (CallerGone()) {
    g_listing.StopListing = true;
    return;
  }
  SendLine(Port(), "");
  SendString(Port(), Prompts().MorePromptText);
  const char stop = Prompts().StopKey;
  uint8_t key = AskKey(Port(), std::string{stop, '\r'}, static_cast<uint8_t>(stop));
  key = AsciiUpper(key);
  // The caller may have gone while the prompt waited: looked at now, before the
  // next page's header, which then leaves with that page's rows.
  g_listing.StopListing = key == static_cast<uint8_t>(stop) || CallerGone();
  g_listing.UntilLook = kUsersPerLook - 1;
  // The caller may have read the page for minutes, even with the key typed ahead.
  g_listing.Users->ForgetReadAhead();
  if (!g_listing.StopListing) SendPageHeader();
}

// One pass of the loop for the user just read: the search, the area's access,
// the row, the paging. All of the user that the row shows is read before the
// source is asked whether the user is still there (another node may have cut the
// base short under it).
// Where the source holds the user's texts, the row is laid out straight from them.
// The name the source gives for the search is the one the row shows, or in an area
// of handles the handle.
void ListLaidOut() {
  UserSource& users = *g_listing.Users;
  UserInPlace user;
  if (!users.ReadInPlace(&user)) {
    users.Read(&g_listing.Record);
    user = InPlaceOf(g_listing.Record);
  }
  const bool access = HasChosenAccess(user.Flags, user.Level);
  if (g_listing.ListChoice != 'A' && !access) return;
  if (ShowsHandles()) {
    if (g_listing.ShownName.empty()) ChooseShownName();
    user.Name = g_listing.ShownName.data();
    user.NameSize = static_cast<uint8_t>(g_listing.ShownName.size());
  }
  const char* end = LayOutRow(user, access);
  if (users.StillThere()) KeepRowUpTo(end);
}

void ListRecord() {
  if (!PassesFilter()) return;
  if (g_listing.Layout.in_use) {
    ListLaidOut();
  } else {
    g_listing.Users->Read(&g_listing.Record);
    const UserRecord& user = g_listing.Record;
    const bool access = HasChosenAccess(user.Flags, user.Level);
    if (g_listing.ListChoice == 'A' || access) {
      if (g_listing.ShownName.empty()) ChooseShownName();
      if (g_listing.Users->StillThere()) KeepBuiltRow(user, access);
    }
  }
  PagingCheck();
}

// Users read ahead before the door last waited are read again: the source is told
// of every wait since the last user. The source passes over by itself the users
// the filter would (hidden, or a name shorter than the search), as many as the
// caller's look allows: each counts as a pass of the loop, which for them would
// have done nothing but count down to the next look (nothing is sent meanwhile,
// so nothing can cut the output off).
UserStep NextUser() {
  if (IdlePassCount() != g_listing.SeenWaits) {
    g_listing.SeenWaits = IdlePassCount();
    g_listing.Users->ForgetReadAhead();
  }
  const size_t min_name = ShowsHandles() ? 0 : g_listing.SearchText.size();
  uint32_t steps = 1;
  const UserStep step =
      g_listing.Users->NextWorthLooking(min_name, g_listing.UntilLook + 1, &steps);
  g_listing.UntilLook -= steps - 1;
  return step;
}

// The caller's time on every user, the line once a block; a slow line gets the
// rows gathered so far first.
bool LookedAtCallerGone() {
  if (g_listing.UntilLook > 0) {
    --g_listing.UntilLook;
    return g_door.session.OutputCutOff;
  }
  g_listing.UntilLook = kUsersPerLook - 1;
  if (!g_line_keeps_up) SendRows();
  return CallerGone();
}

// The caller was looked at before the first page's header.
void ListLoop() {
  g_listing.SeenWaits = IdlePassCount();
  g_listing.UntilLook = kUsersPerLook - 1;
  g_rows_used = 0;
  g_line_keeps_up = true;
  while (!g_listing.StopListing) {
    if (LookedAtCallerGone()) {
      g_listing.StopListing = true;
      break;
    }
    g_listing.ShownName.clear();
    UserStep step = NextUser();
    if (step == UserStep::kEnd) break;
    if (step == UserStep::kUnreadable) continue;
    ListRecord();
  }
  SendRows();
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
  const AreaRecord& area = ChosenArea();
  g_listing.Handles = (area.Attribute & kAreaShowsHandles) != 0;
  g_listing.EveryoneIn = area.Level == 0 && area.Flags == std::array<uint8_t, 4>{};
  ClearScreen(Port());
  AskSearchText();
  AskListChoice();
  g_listing.ListTitle = g_listing.ListChoice == 'T'
                            ? "of the " + ShownText(ChosenArea().Name).str() + " area"
                            : std::string("of all users on this BBS");
  // A caller gone since the questions gets no list (the base is still opened, and
  // one that cannot be is still told of).
  g_listing.StopListing = CallerGone();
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
  LayOutRows();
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
