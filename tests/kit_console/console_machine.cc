// The console tests' start: the caller's deadline an hour ahead.
#include "tests/kit_console/console_machine.h"

#include "kit/host/door_state.h"
#include "kit/host/time_mark.h"

namespace console_test {

void ConsoleTest::Prepare() { SetTimeMark(g_door.session.CallDeadline, 36000); }

}  // namespace console_test
