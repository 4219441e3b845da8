// The table of today's hosts' sources and the recognition of a sysop's path: each
// recogniser in turn; the first that knows the path's kind decides, refusal included.
#include "kit/host/users/host_user_sources.h"

#include <array>

namespace {

// Synchronet's user.tab before its older user.dat: an upgraded system may keep both.
constexpr std::array<HostUserSource, 6> kSources{{
    {"synchronet", "Synchronet data/user/user.tab", RecogniseSynchronet, MakeSynchronetUsers},
    {"synchronet-dat", "Synchronet data/user/user.dat", RecogniseSynchronetDat,
     MakeSynchronetDatUsers},
    {"enigma", "ENiGMA db/user.sqlite3", RecogniseEnigma, MakeEnigmaUsers},
    {"wwiv", "WWIV data/user.lst", RecogniseWwiv, MakeWwivUsers},
    {"mystic", "Mystic 1.10 data/users.dat", RecogniseMystic, MakeMysticUsers},
    {"talisman", "Talisman data/users.sqlite3", RecogniseTalisman, MakeTalismanUsers},
}};

}  // namespace

std::span<const HostUserSource> HostUserSources() { return kSources; }

bool RecogniseUserBase(std::string_view path, UserBase* base, std::string* why) {
  std::string looked_for;
  for (const HostUserSource& source : kSources) {
    std::string file, reason;
    switch (source.recognise(path, &file, &reason)) {
      case BaseMatch::kYes:
        base->Kind = std::string(source.kind);
        base->Path = file;
        return true;
      case BaseMatch::kRefused:
        if (why) *why = reason;
        return false;
      case BaseMatch::kNo: break;
    }
    looked_for += looked_for.empty() ? "" : ", ";
    looked_for += source.looks_for;
  }
  if (why) *why = std::string(path) + ": not a user base (looked for " + looked_for + ")";
  return false;
}
