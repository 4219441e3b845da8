// The choice of a call's user base (the rules are in user_base_choice.h). Each folder
// is tried through the sources' own recognisers; a host's base found unreadable ends
// the search there, so the sysop is told of it rather than shown other users.
#include "kit/host/users/user_base_choice.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "kit/host/users/host_fields.h"
#include "kit/host/users/host_user_sources.h"
#include "kit/host/users/user_sources.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

constexpr std::string_view kUsersVariable = "PARDAVEL_USERS";
constexpr std::string_view kSbbsVariable = "SBBSDATA";
constexpr std::string_view kWorkingFolder = ".";

// Each host's folders, relative to the drop file's folder, or "." for the working one.
struct HostGuess {
  std::string_view id;  // the BBS id's first word; empty: ENiGMA, which writes none of its own
  std::array<std::string_view, 2> folders;
};

constexpr std::array<HostGuess, 5> kGuesses{{
    {"Synchronet", {"..", ""}},
    {"", {"../..", ""}},
    {"Mystic", {"..", ""}},
    {"WWIV", {kWorkingFolder, "../../.."}},
    {"Talisman", {kWorkingFolder, "../.."}},
}};

// The id begins with the name as a word ("WWIV 5.9.0", not "WWIVnet").
bool IdIs(std::string_view id, std::string_view name) {
  while (!id.empty() && id.front() == ' ') id.remove_prefix(1);
  if (id.size() < name.size() || !SameNoCase(id.substr(0, name.size()), name)) return false;
  return id.size() == name.size() || id[name.size()] == ' ';
}

// A folder in full, ending in '/': ".." resolved, so the sysop reads where it was.
std::string Folder(std::string_view path) {
  std::string full = TheMachine().dos->FullPath(path);
  if (full.empty() || full.back() != '/') full += '/';
  return full;
}

void AddFolders(const HostGuess& guess, const std::string& drop_dir,
                std::vector<std::string>* out) {
  for (std::string_view rel : guess.folders) {
    if (rel.empty()) continue;
    std::string folder =
        Folder(rel == kWorkingFolder ? std::string(rel) : drop_dir + std::string(rel));
    if (std::find(out->begin(), out->end(), folder) == out->end()) out->push_back(folder);
  }
}

std::string Listed(const std::vector<std::string>& folders) {
  std::string text;
  for (const std::string& f : folders) text += (text.empty() ? "" : ", ") + f;
  return text;
}

// The base a sysop named: found, or refused with the recognisers' reason.
UserBase NamedBase(const std::string& named) {
  UserBase base;
  std::string why;
  uint16_t code = kDosOk;
  if (RecogniseUserBase(named, &base, &why, &code)) {
    base.Note = std::string(LooksFor(base.Kind)) + ", named by PARDAVEL_USERS";
    return base;
  }
  base.Refused = code;
  base.RefusedWhy = why;
  base.Note = "named by PARDAVEL_USERS";
  return base;
}

}  // namespace

std::vector<std::string> HostBaseFolders(const UserBaseHints& hints) {
  std::vector<std::string> folders;
  if (hints.sbbs_data) folders.push_back(Folder(*hints.sbbs_data));
  const HostGuess* named = nullptr;
  for (const HostGuess& guess : kGuesses) {
    if (!guess.id.empty() && IdIs(hints.bbs_id, guess.id)) named = &guess;
  }
  // The host the id names first; then the others, for a board whose name merely
  // begins with a host's (ENiGMA writes the board's name there).
  if (named) AddFolders(*named, hints.drop_dir, &folders);
  for (const HostGuess& guess : kGuesses) AddFolders(guess, hints.drop_dir, &folders);
  return folders;
}

UserBase ChooseHostUserBase(const UserBaseHints& hints) {
  if (hints.named) return NamedBase(*hints.named);
  const std::vector<std::string> folders = HostBaseFolders(hints);
  for (const std::string& folder : folders) {
    UserBase base;
    std::string why;
    const BaseMatch match = FindUserBase(folder, HostUserSources(), &base, &why);
    if (match == BaseMatch::kNo) continue;
    if (match == BaseMatch::kYes) {
      base.Note = std::string(LooksFor(base.Kind)) + " found in " + folder;
      return base;
    }
    UserBase refused;
    refused.Refused = match == BaseMatch::kRefused ? kDosInvalidData : kDosAccessDenied;
    refused.RefusedWhy = why;
    refused.Note = "the host's base found in " + folder;
    return refused;
  }
  UserBase ra;
  ra.Path = hints.drop_dir;
  ra.Note = "RemoteAccess USERS.BBS beside the drop file; no host's user base in " +
            Listed(folders) + " (PARDAVEL_USERS names one)";
  return ra;
}

void ApplyNamedUserBase(const std::optional<std::string>& named, UserBase* base) {
  if (!named) return;
  const bool skip_first = base->SkipFirstUser;
  *base = NamedBase(*named);
  base->SkipFirstUser = base->Kind == "ra" && skip_first;
}

UserBaseHints UserBaseHintsFromEnvironment() {
  UserBaseHints hints;
  const Dos& dos = *TheMachine().dos;
  std::string value;
  if (dos.GetEnv(kUsersVariable, &value) && !value.empty()) hints.named = value;
  if (dos.GetEnv(kSbbsVariable, &value) && !value.empty()) hints.sbbs_data = value;
  return hints;
}
