// Loading CONFIG.RA and EXITINFO.BBS into DoorState and deriving the settings.
#pragma once
#include <string>

/// True when at least one byte of CONFIG.RA was read. When false, *why (if given)
/// tells the sysop where the file was looked for and what the system said.
[[nodiscard]] bool ReadConfig(std::string* why = nullptr);
/// True when at least one byte of EXITINFO.BBS was read. Call after ReadConfig.
/// *why as for ReadConfig.
[[nodiscard]] bool ReadExitInfo(std::string* why = nullptr);
