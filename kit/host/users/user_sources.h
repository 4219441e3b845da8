// The list of user sources, by name: the one place a new host's user base is
// added (one file in this folder, one row in user_sources.cc).
#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "kit/host/host_picture.h"
#include "kit/host/users/user_source.h"

/// The source that reads base; null when no source has its kind.
std::unique_ptr<UserSource> MakeUserSource(const UserBase& base);
/// The names of the sources, in the list's order.
std::vector<std::string_view> UserSourceKinds();
