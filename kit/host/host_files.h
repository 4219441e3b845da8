// Loading CONFIG.RA and EXITINFO.BBS into DoorState and deriving the settings.
#pragma once

/// True when at least one byte of CONFIG.RA was read.
[[nodiscard]] bool ReadConfig();
/// True when at least one byte of EXITINFO.BBS was read. Call after ReadConfig.
[[nodiscard]] bool ReadExitInfo();
