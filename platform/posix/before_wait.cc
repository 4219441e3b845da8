// The before-wait callbacks, in registration order. Registering may allocate; the
// wait path never does.
#include "platform/posix/before_wait.h"

#include <cstddef>
#include <vector>

namespace {
struct Entry {
  BeforeWaitFn fn;
  void* ctx;
};

// Never destroyed: the door's machine is a static that unregisters its backends
// while exit() runs, possibly after this file's own statics are gone.
std::vector<Entry>& Entries() {
  static std::vector<Entry>* const entries = new std::vector<Entry>();
  return *entries;
}

bool g_running = false;  // a callback that waits must not recurse
}  // namespace

void AddBeforeWait(BeforeWaitFn fn, void* ctx) { Entries().push_back({fn, ctx}); }

void RemoveBeforeWait(BeforeWaitFn fn, void* ctx) {
  std::vector<Entry>& entries = Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].fn == fn && entries[i].ctx == ctx) {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void RunBeforeWait(WaitKind kind) {
  if (g_running) return;
  g_running = true;
  // By index and by copy: a callback may register or remove, which moves the table.
  std::vector<Entry>& entries = Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry e = entries[i];
    e.fn(e.ctx, kind);
  }
  g_running = false;
}
