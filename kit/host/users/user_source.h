// A source of users: the one interface the listing reads a host's user base
// through, one user at a time and at the listing's own pace. Each host's base is
// one implementation in this folder (ra_users.cc: USERS.BBS with USERSXI.BBS),
// made by MakeUserSource (user_sources.h) from the host picture's UserBase.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/short_string.h"

/// One user as the list shows and tests it. What a host does not keep stays
/// empty or 0: no flags and level 0 meet an area that asks for none.
struct UserRecord {
  ShortString<35> Name;
  ShortString<25> Location;
  ShortString<5> LastLoginFirst;   // shown first under "Last login" (the time)
  ShortString<9> LastLoginSecond;  // shown after one space (the date)
  std::array<uint8_t, 4> Flags{};  // the user's access flags, flag byte k at [k]
  uint16_t Level = 0;              // the user's access level
};

/// A user where the source holds it (valid until the next Next): each text points
/// at its room of N bytes (as UserRecord's ShortString<N> holds it), with its
/// length, at most N; and what the access check reads.
struct UserInPlace {
  const char* Name = nullptr;
  const char* Location = nullptr;
  const char* LastLoginFirst = nullptr;
  const char* LastLoginSecond = nullptr;
  uint8_t NameSize = 0, LocationSize = 0, LastLoginFirstSize = 0, LastLoginSecondSize = 0;
  std::array<uint8_t, 4> Flags{};
  uint16_t Level = 0;
};

enum class UserStep {
  kUser,        // a user was read: Name(), Listed(), Read() and Alias() tell of it
  kUnreadable,  // one user could not be read whole and is passed over
  kEnd,         // no user follows
};

class UserSource {
 public:
  virtual ~UserSource() = default;

  /// Opens the base: a DOS error code, 0 when it opened (the listing logs it
  /// negated when not). *why (if given) says for the sysop where it looked.
  [[nodiscard]] virtual uint16_t Open(std::string* why) = 0;
  /// Moves on to the next user. A user another node added since the last call
  /// may still come; a base that shrank ends.
  virtual UserStep Next() = 0;
  /// Next, passing over the users not worth looking at: those the host keeps out of
  /// user lists and those whose name (as Name gives it) is shorter than min_name.
  /// It stops at the first step that is not such a user, or after most steps (at
  /// least one) on the last; *steps says how many it took, each one Next.
  virtual UserStep NextWorthLooking(size_t min_name, uint32_t most, uint32_t* steps) {
    UserStep step = UserStep::kEnd;
    uint32_t taken = 0;
    do {
      step = Next();
      ++taken;
    } while (step == UserStep::kUser && taken < most && (!Listed() || Name().size() < min_name));
    *steps = taken;
    return step;
  }
  /// The current user's name as the host stores it (for the search); valid
  /// until the next Next.
  virtual std::string_view Name() const = 0;
  /// False for a user the host keeps out of user lists (deleted, hidden).
  virtual bool Listed() const = 0;
  /// The whole current user.
  virtual void Read(UserRecord* user) = 0;
  /// The current user as ReadInPlace describes it, for a source that holds its
  /// users' texts as rooms of their own; false (nothing read) where it does not.
  virtual bool ReadInPlace(UserInPlace* user) {
    (void)user;
    return false;
  }
  /// After Read or ReadInPlace, once what they gave was used: false when the user
  /// is no longer in the base (another node cut it
  /// short meanwhile, so what was read may not be the user's), to be passed over;
  /// the base then ends where it ends now.
  virtual bool StillThere() { return true; }
  /// The current user's alias (handle); empty when there is none to read.
  virtual ShortString<35> Alias() = 0;
  /// The door has waited (a prompt, a slow line): users read ahead before that
  /// are read again from the base at the next Next, so none is shown older than
  /// the last wait before it.
  virtual void ForgetReadAhead() = 0;
};
