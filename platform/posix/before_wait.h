// Work that must happen whenever the door is about to wait (a delay, an idle wait,
// a blocking key read, the end): the line's buffered output leaves, the local
// mirror catches up. Backends register here; waiting code calls RunBeforeWait.
#pragma once

using BeforeWaitFn = void (*)(void* ctx);

void AddBeforeWait(BeforeWaitFn fn, void* ctx);
void RemoveBeforeWait(BeforeWaitFn fn, void* ctx);
void RunBeforeWait();
