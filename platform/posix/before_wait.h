// Work that must happen whenever the door is about to wait (a delay, an idle wait,
// a blocking key read, the end): the line's buffered output leaves, the local
// mirror catches up. Backends register here; waiting code calls RunBeforeWait.
#pragma once

/// How the coming wait treats the caller's line. A blocking wait (a delay, a
/// blocking key read, the end) does not watch it, so its output must leave first;
/// the idle wait watches the line and keeps its output moving while it lasts.
enum class WaitKind { kBlocking, kWatching };

using BeforeWaitFn = void (*)(void* ctx, WaitKind kind);

/// Any number of them; they run in the order they were added.
void AddBeforeWait(BeforeWaitFn fn, void* ctx);
/// Removes the first (fn, ctx) added; nothing when there is none.
void RemoveBeforeWait(BeforeWaitFn fn, void* ctx);
/// Runs every callback; a call from inside a callback does nothing.
void RunBeforeWait(WaitKind kind = WaitKind::kBlocking);
