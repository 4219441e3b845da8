// The user sources of today's hosts, one file each in this folder: Synchronet
// (user.tab, and user.dat before 3.20), ENiGMA (db/user.sqlite3), WWIV
// (data/user.lst), Mystic 1.10 (data/users.dat) and Talisman (data/users.sqlite3
// with call_log.sqlite3). Each has a make function and a recogniser; the table of
// them and the recognition of a sysop's path (PARDAVEL_USERS) are at the end.
#pragma once
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kit/host/host_picture.h"
#include "kit/host/users/host_fields.h"
#include "kit/host/users/user_source.h"

// Each make function reads base.Path, the base's own file; base.SkipFirstUser leaves
// the first user out. Each recogniser takes a path (the file, or the host's data or
// home directory) and on kYes names the base's file in *file.
std::unique_ptr<UserSource> MakeSynchronetUsers(const UserBase& base);
BaseMatch RecogniseSynchronet(std::string_view path, std::string* file, std::string* why);
std::unique_ptr<UserSource> MakeSynchronetDatUsers(const UserBase& base);
BaseMatch RecogniseSynchronetDat(std::string_view path, std::string* file, std::string* why);
std::unique_ptr<UserSource> MakeEnigmaUsers(const UserBase& base);
BaseMatch RecogniseEnigma(std::string_view path, std::string* file, std::string* why);
std::unique_ptr<UserSource> MakeWwivUsers(const UserBase& base);
BaseMatch RecogniseWwiv(std::string_view path, std::string* file, std::string* why);
std::unique_ptr<UserSource> MakeMysticUsers(const UserBase& base);
BaseMatch RecogniseMystic(std::string_view path, std::string* file, std::string* why);
std::unique_ptr<UserSource> MakeTalismanUsers(const UserBase& base);
BaseMatch RecogniseTalisman(std::string_view path, std::string* file, std::string* why);

struct HostUserSource {
  std::string_view kind;       // the source's name in the list of sources
  std::string_view looks_for;  // what the recogniser looks for, for a refusal
  BaseMatch (*recognise)(std::string_view path, std::string* file, std::string* why);
  std::unique_ptr<UserSource> (*make)(const UserBase& base);
};

/// Today's hosts' sources, in the order a path is tried.
std::span<const HostUserSource> HostUserSources();

/// The base at path: the first source that knows it, with *base's Kind and Path set
/// (SkipFirstUser left as it is). False with *why when none does ("PATH: not a user
/// base: looked for ...") or when the one that knows its kind refuses it.
[[nodiscard]] bool RecogniseUserBase(std::string_view path, UserBase* base, std::string* why);
