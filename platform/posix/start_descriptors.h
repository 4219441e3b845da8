// The descriptors the door finds at its start, looked at before it opens any of
// its own: a line that names a descriptor which is not open is refused (else the
// door's first open, its wake pipe, would take that number and the door would talk
// to itself), and so is a regular file given as a line; standard input, output and
// error that are closed are opened on /dev/null, so that nothing the door opens
// later lands there.
#pragma once
#include <string>

#include "platform/posix/line_choice.h"

/// False with *err ("PARDAVEL_LINE=fd:3: ...") when the line's descriptors cannot
/// be it; otherwise fills the closed ones of 0-2 with /dev/null and returns true.
[[nodiscard]] bool TakeStartDescriptors(const LineChoice& choice, std::string* err);
