// The host picture of a RemoteAccess-style host: CONFIG.RA and EXITINFO.BBS loaded
// into DoorState's images, and what they and the command line say put into the
// picture (g_door.host) and the kit's settings.
#pragma once
#include <string>

/// True when CONFIG.RA was read whole (its image's worth of bytes, from a file no
/// larger than a host writes). When false, *why (if given) tells the sysop where
/// the file was looked for and what was wrong.
[[nodiscard]] bool ReadConfig(std::string* why = nullptr);
/// The same for EXITINFO.BBS. Call after ReadConfig.
[[nodiscard]] bool ReadExitInfo(std::string* why = nullptr);
/// The options of the command line in the picture: "-P:" (over the host's port),
/// "-T:", "-N:" and "-Area:", each as given (0 where missing or not a number).
void ReadCommandLine();
