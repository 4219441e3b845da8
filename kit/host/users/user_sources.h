// The list of user sources, by name: the one place a host's user base is added (one
// file in this folder, one row in user_sources.cc), with what each looks for and its
// recogniser, and the recognition of a path a sysop or a host names.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kit/host/host_picture.h"
#include "kit/host/users/host_fields.h"
#include "kit/host/users/user_source.h"

struct UserSourceRow {
  std::string_view kind;       // the name in UserBase.Kind
  std::string_view looks_for;  // what the recogniser looks for, for a refusal
  /// Takes a path (the file, or the host's data or home directory); on kYes *file is
  /// what the source's UserBase.Path must be.
  BaseMatch (*recognise)(std::string_view path, std::string* file, std::string* why);
  std::unique_ptr<UserSource> (*make)(const UserBase& base);
};

/// Every source, in the order a path is tried: today's hosts, then RemoteAccess.
std::span<const UserSourceRow> UserSources();

/// The source that reads base: for a base refused when it was chosen (base.Refused),
/// one whose Open gives that refusal; null when no source has its kind.
std::unique_ptr<UserSource> MakeUserSource(const UserBase& base);

/// The first of rows whose recogniser knows path: kYes with *base's Kind and Path
/// set; kRefused or kUnreadable with *why (naming the kind); kNo when none knows it.
BaseMatch FindUserBase(std::string_view path, std::span<const UserSourceRow> rows, UserBase* base,
                       std::string* why);
/// What the source of kind looks for ("Synchronet data/user/user.tab").
std::string_view LooksFor(std::string_view kind);

/// The base at path: the first source that knows it, with *base's Kind and Path set
/// (SkipFirstUser left as it is). False with *why when none does ("PATH: not a user
/// base (looked for ...)", "PATH: no such file or folder (...)") or when the one that
/// knows its kind refuses it; *code (if given) is then the DOS error the listing
/// reports: 2 nothing there, 5 the base's file cannot be read, 13 no base it can read.
[[nodiscard]] bool RecogniseUserBase(std::string_view path, UserBase* base, std::string* why,
                                     uint16_t* code = nullptr);
