// The host's log as the last resort sees it: where a failure that ends the door at
// once (out of memory, a crash) leaves its one line. The path is kept in a buffer
// of its own, so that writing needs no memory and only async-signal-safe calls.
#pragma once
#include <string_view>

/// The log's host path, and whether its lines are region-locked; copied now. An
/// empty path (or one too long to keep) means no log.
void SetLastResortLog(std::string_view host_path, bool locked);
/// Appends "> HH:MM:SS  Pardavel: note" CR LF, the time from the machine's clock,
/// to the log if one is set: one write at the true end, under the same 69-byte
/// region lock as the door's own lines (written regardless once it stays refused),
/// a part a full disk took cut back. Async-signal-safe.
void WriteLastResortLog(const char* note);
