// The sources of users, one row each: a new host's base is a file of its own in this
// folder and one row here. The recognition of a path tries the rows in order; the
// first that knows the path's kind decides, refusal included.
#include "kit/host/users/user_sources.h"

#include <array>

#include "kit/host/users/host_user_sources.h"
#include "kit/host/users/ra_users.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

constexpr size_t kHostSources = 6;

// Synchronet's user.tab before its older user.dat: an upgraded system may keep both.
// RemoteAccess last: a host's folder rarely holds a USERS.BBS of its own.
constexpr std::array<UserSourceRow, kHostSources + 1> kSources{{
    {"synchronet", "Synchronet data/user/user.tab", RecogniseSynchronet, MakeSynchronetUsers},
    {"synchronet-dat", "Synchronet data/user/user.dat", RecogniseSynchronetDat,
     MakeSynchronetDatUsers},
    {"enigma", "ENiGMA db/user.sqlite3", RecogniseEnigma, MakeEnigmaUsers},
    {"wwiv", "WWIV data/user.lst", RecogniseWwiv, MakeWwivUsers},
    {"mystic", "Mystic 1.10 data/users.dat", RecogniseMystic, MakeMysticUsers},
    {"talisman", "Talisman data/users.sqlite3", RecogniseTalisman, MakeTalismanUsers},
    {"ra", "RemoteAccess USERS.BBS", RecogniseRaUsers, MakeRaUserSource},
}};

// A base that was refused when it was chosen: the listing meets the refusal where
// it would meet a USERS.BBS that does not open.
class RefusedUsers : public UserSource {
 public:
  explicit RefusedUsers(const UserBase& base) : code_(base.Refused), why_(base.RefusedWhy) {}
  uint16_t Open(std::string* why) override {
    if (why) *why = why_;
    return code_;
  }
  UserStep Next() override { return UserStep::kEnd; }
  std::string_view Name() const override { return {}; }
  bool Listed() const override { return false; }
  void Read(UserRecord*) override {}
  ShortString<35> Alias() override { return {}; }
  void ForgetReadAhead() override {}

 private:
  uint16_t code_;
  std::string why_;
};

std::string LookedFor() {
  std::string text;
  for (const UserSourceRow& row : kSources) {
    text += text.empty() ? "" : ", ";
    text += row.looks_for;
  }
  return "(looked for " + text + ")";
}

// The path without the separators at its end, which a directory search cannot take.
std::string_view Trimmed(std::string_view path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  return path;
}

}  // namespace

std::span<const UserSourceRow> UserSources() { return kSources; }

std::span<const UserSourceRow> HostUserSources() {
  return std::span<const UserSourceRow>(kSources).first(kHostSources);
}

std::unique_ptr<UserSource> MakeUserSource(const UserBase& base) {
  if (base.Refused != kDosOk) return std::make_unique<RefusedUsers>(base);
  for (const UserSourceRow& row : kSources) {
    if (row.kind == base.Kind) return row.make(base);
  }
  return nullptr;
}

BaseMatch FindUserBase(std::string_view path, std::span<const UserSourceRow> rows, UserBase* base,
                       std::string* why) {
  for (const UserSourceRow& row : rows) {
    std::string file, reason;
    const BaseMatch match = row.recognise(path, &file, &reason);
    switch (match) {
      case BaseMatch::kYes:
        base->Kind = std::string(row.kind);
        base->Path = file;
        return match;
      case BaseMatch::kRefused:
        if (why) *why = reason;
        return match;
      case BaseMatch::kUnreadable:
        if (why) *why = reason + " (" + std::string(row.looks_for) + ")";
        return match;
      case BaseMatch::kNo: break;
    }
  }
  return BaseMatch::kNo;
}

std::string_view LooksFor(std::string_view kind) {
  for (const UserSourceRow& row : kSources) {
    if (row.kind == kind) return row.looks_for;
  }
  return kind;
}

bool RecogniseUserBase(std::string_view path, UserBase* base, std::string* why, uint16_t* code) {
  uint16_t ignored = 0;
  if (code == nullptr) code = &ignored;
  switch (FindUserBase(path, kSources, base, why)) {
    case BaseMatch::kYes: *code = kDosOk; return true;
    case BaseMatch::kRefused: *code = kDosInvalidData; return false;
    case BaseMatch::kUnreadable: *code = kDosAccessDenied; return false;
    case BaseMatch::kNo: break;
  }
  const std::string_view trimmed = Trimmed(path);
  const bool there = !trimmed.empty() && TheMachine().dos->FindFirst(trimmed, kAttrAll);
  *code = there ? kDosInvalidData : kDosFileNotFound;
  if (why) {
    *why = std::string(path) + (there ? ": not a user base " : ": no such file or folder ") +
           LookedFor();
  }
  return false;
}
