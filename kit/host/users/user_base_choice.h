// Where the users of a call are: the base PARDAVEL_USERS names; else, under a host,
// the one its environment or drop file points at (SBBSDATA, or a guess from the BBS
// id per host, below); else the RemoteAccess files the call had before. A base that
// is named but cannot be read is refused here and told when the listing opens it.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/host/host_picture.h"

/// What the call tells of where a host keeps its users.
struct UserBaseHints {
  std::optional<std::string> named;      // PARDAVEL_USERS: the base's file, or a folder
  std::optional<std::string> sbbs_data;  // SBBSDATA: Synchronet's data folder
  std::string bbs_id;                    // DOOR32.SYS line 4; empty for the other files
  std::string drop_dir;                  // the drop file's folder, full, ending in '/'
};

/// The folders a host's base is looked for in when nothing names one, in order:
///   Synchronet  SBBSDATA (set for every door), then the node folder's parent
///               (/sbbs/node1/ -> /sbbs, with data/user/ below it)
///   ENiGMA      two up from its drop/node<N>/ (its install folder, with db/)
///   Mystic      the parent of its temp<N>/ (Mystic's folder, with data/)
///   WWIV        the working folder (WWIV runs a door in the BBS folder), then
///               three up from its e/<N>/temp/
///   Talisman    the working folder (Talisman's own), then two up from temp/<N>/
/// SBBSDATA comes first wherever it is set. Then the folders of the host the BBS id
/// names by its first word (Synchronet, Mystic, WWIV or Talisman), then every other
/// host's in the order above: ENiGMA writes its board's name as the id, which names
/// none of them (or, by chance, the wrong one).
std::vector<std::string> HostBaseFolders(const UserBaseHints& hints);

/// The base of a call named by a drop file: PARDAVEL_USERS's (refused when it is no
/// base the door reads), else the first host's base in HostBaseFolders (refused when
/// that host's base is there but unreadable), else USERS.BBS in the drop file's
/// folder. Note says which and how it was found.
UserBase ChooseHostUserBase(const UserBaseHints& hints);

/// A CONFIG.RA call's base with PARDAVEL_USERS over it: unchanged when nothing is
/// named; the first-user rule of CONFIG.RA kept only for RemoteAccess files.
void ApplyNamedUserBase(const std::optional<std::string>& named, UserBase* base);

/// PARDAVEL_USERS and SBBSDATA from the machine's environment; an empty value counts
/// as unset.
UserBaseHints UserBaseHintsFromEnvironment();
