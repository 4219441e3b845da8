// The user sources of today's hosts, one file each in this folder: Synchronet
// (user.tab, and user.dat before 3.20), ENiGMA (db/user.sqlite3), WWIV
// (data/user.lst), Mystic 1.10 (data/users.dat) and Talisman (data/users.sqlite3
// with call_log.sqlite3). Each has a make function and a recogniser; the table of
// them, with the recognition of a sysop's path, is in user_sources.h.
#pragma once
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kit/host/host_picture.h"
#include "kit/host/users/host_fields.h"
#include "kit/host/users/user_source.h"
#include "kit/host/users/user_sources.h"

// Each make function reads base.Path, the base's own file; base.SkipFirstUser leaves
// the first user out. Each recogniser takes a path (the file, or the host's data or
// home directory) and on kYes names the base's file in *file.
std::unique_ptr<UserSource> MakeSynchronetUsers(const UserBase& base);
/// user.tab's TABs found 64 bytes a step with AVX-512 where the processor has it (the
/// default), or with the portable search; returns the setting before. For tests.
bool SetWideTabSearch(bool on);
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

/// Today's hosts' sources, in the order a path is tried (user_sources.cc lists them,
/// RemoteAccess's after them).
std::span<const UserSourceRow> HostUserSources();
