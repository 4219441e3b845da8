// The listing dialogue: the title screen, the search string, the All/This choice
// and the paged list of USERS.BBS with access marks, handles and the stop key.
#pragma once
#include <cstddef>
#include <string>

#include "base/short_string.h"
#include "base/text.h"

/// The whole dialogue. Returns when the listing is over; when USERS.BBS cannot be
/// opened it tells the caller, logs, releases the port and ends the program.
void ListUsers();

/// How the dialogue ended, for ListUsers and for tests.
enum class ListingResult { kDone, kUsersFileMissing };

/// ListUsers without the halt: on kUsersFileMissing the message, the log line, the
/// pause and FossilDone have happened and the program must end now.
/// *why (if given) says for the sysop where the users were looked for.
[[nodiscard]] ListingResult RunListing(std::string* why = nullptr);

/// The list's title bar, an empty line, the column header and the separator line,
/// on a cleared screen.
void SendPageHeader();

/// Letters a-z become A-Z; every other character stays.
template <size_t N>
void UpcaseStrInPlace(ShortString<N>& s) {
  for (size_t i = 0; i < s.size(); ++i) s[i] = AsciiUpper(s[i]);
}

/// Text from the host files made safe to show, in place from position `from` on:
/// every control byte (0-31, 127) becomes a space, one for one, so the columns stay
/// aligned.
template <size_t N>
void MakeShown(ShortString<N>& s, size_t from = 0) {
  if (from < s.size()) BlankControls(&s[from], s.size() - from);
}

/// The same, on a copy.
template <size_t N>
ShortString<N> ShownText(const ShortString<N>& s) {
  ShortString<N> out = s;
  MakeShown(out);
  return out;
}
