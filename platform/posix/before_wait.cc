// A small fixed table of before-wait callbacks; no allocation on the wait path.
#include "platform/posix/before_wait.h"

namespace {
struct Entry {
  BeforeWaitFn fn;
  void* ctx;
};
constexpr int kMaxEntries = 8;
Entry g_entries[kMaxEntries];
int g_count = 0;
bool g_running = false;  // a callback that waits must not recurse
}  // namespace

void AddBeforeWait(BeforeWaitFn fn, void* ctx) {
  if (g_count < kMaxEntries) g_entries[g_count++] = {fn, ctx};
}

void RemoveBeforeWait(BeforeWaitFn fn, void* ctx) {
  for (int i = 0; i < g_count; ++i) {
    if (g_entries[i].fn == fn && g_entries[i].ctx == ctx) {
      for (int j = i + 1; j < g_count; ++j) g_entries[j - 1] = g_entries[j];
      --g_count;
      return;
    }
  }
}

void RunBeforeWait() {
  if (g_running) return;
  g_running = true;
  for (int i = 0; i < g_count; ++i) g_entries[i].fn(g_entries[i].ctx);
  g_running = false;
}
