// The before-wait table: any number of callbacks run in the order they came, a
// removal takes exactly the (function, context) pair named, a callback that waits
// does not start the round again, each hears the kind of wait, and a round
// allocates nothing.
#include "platform/posix/before_wait.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Counts allocations while armed, to show the wait path makes none.
bool g_count_allocations = false;
int g_allocations = 0;

}  // namespace

// Out of line, so the compiler never pairs an inlined free with a new it can see.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (g_count_allocations) ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kMaxRuns = 64;
int g_runs[kMaxRuns];  // which callback ran, in order; no allocation to note one
int g_run_count = 0;

struct Tag {
  int id;
};

void Note(int id) {
  if (g_run_count < kMaxRuns) g_runs[g_run_count++] = id;
}
void Record(void* ctx, WaitKind) { Note(static_cast<Tag*>(ctx)->id); }
void RecordNegated(void* ctx, WaitKind) { Note(-static_cast<Tag*>(ctx)->id); }

int g_nested_runs = 0;
void WaitsItself(void*, WaitKind) {
  ++g_nested_runs;
  RunBeforeWait();
}

class BeforeWait : public ::testing::Test {
 protected:
  void SetUp() override { g_run_count = 0; }
  // Whatever a test left registered goes, so no other test sees it.
  void TearDown() override {
    for (auto& [fn, ctx] : added_) RemoveBeforeWait(fn, ctx);
  }

  void Add(BeforeWaitFn fn, void* ctx) {
    AddBeforeWait(fn, ctx);
    added_.emplace_back(fn, ctx);
  }
  void Remove(BeforeWaitFn fn, void* ctx) {
    RemoveBeforeWait(fn, ctx);
    for (size_t i = 0; i < added_.size(); ++i) {
      if (added_[i] == std::make_pair(fn, ctx)) {
        added_.erase(added_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  static std::vector<int> RunOnce() {
    g_run_count = 0;
    RunBeforeWait();
    return std::vector<int>(g_runs, g_runs + g_run_count);
  }

  std::vector<std::pair<BeforeWaitFn, void*>> added_;
};

TEST_F(BeforeWait, ManyRunInTheOrderTheyCame) {
  Tag tags[12];
  std::vector<int> want;
  for (int i = 0; i < 12; ++i) {
    tags[i].id = i + 1;
    Add(Record, &tags[i]);
    want.push_back(i + 1);
  }
  EXPECT_EQ(RunOnce(), want);
  EXPECT_EQ(RunOnce(), want) << "a round leaves the table as it was";
}

TEST_F(BeforeWait, RemovalTakesOnlyThePairNamed) {
  Tag tags[10];
  Tag stranger{99};
  struct Removal {
    BeforeWaitFn fn;
    int tag;  // index into tags, or -1 for one never registered
  };
  struct Case {
    const char* name;
    std::vector<Removal> removals;
    std::vector<int> want;
  } cases[] = {
      {"the first", {{Record, 0}}, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"one in the middle", {{Record, 4}}, {1, 2, 3, 4, 6, 7, 8, 9, 10}},
      {"the last", {{Record, 9}}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"two", {{Record, 9}, {Record, 2}}, {1, 2, 4, 5, 6, 7, 8, 9}},
      {"a context never registered", {{Record, -1}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"a registered context with another function",
       {{RecordNegated, 3}},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"the same one twice", {{Record, 5}, {Record, 5}}, {1, 2, 3, 4, 5, 7, 8, 9, 10}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    for (int i = 0; i < 10; ++i) {
      tags[i].id = i + 1;
      Add(Record, &tags[i]);
    }
    for (const Removal& r : row.removals) Remove(r.fn, r.tag < 0 ? &stranger : &tags[r.tag]);
    EXPECT_EQ(RunOnce(), row.want);
    for (int i = 0; i < 10; ++i) Remove(Record, &tags[i]);
    EXPECT_EQ(RunOnce(), std::vector<int>()) << "all removed: nothing runs";
  }
}

TEST_F(BeforeWait, APairAddedTwiceRunsTwiceUntilRemovedTwice) {
  Tag tag{7};
  Add(Record, &tag);
  Add(Record, &tag);
  EXPECT_EQ(RunOnce(), (std::vector<int>{7, 7}));
  Remove(Record, &tag);
  EXPECT_EQ(RunOnce(), (std::vector<int>{7}));
  Remove(Record, &tag);
  EXPECT_EQ(RunOnce(), std::vector<int>());
}

TEST_F(BeforeWait, ACallbackThatWaitsDoesNotRecurse) {
  Tag before{1}, after{2};
  Add(Record, &before);
  Add(WaitsItself, nullptr);
  Add(Record, &after);
  g_nested_runs = 0;
  EXPECT_EQ(RunOnce(), (std::vector<int>{1, 2})) << "each once, the round finished";
  EXPECT_EQ(g_nested_runs, 1);
  EXPECT_EQ(RunOnce(), (std::vector<int>{1, 2})) << "the next wait runs them all again";
  EXPECT_EQ(g_nested_runs, 2);
}

WaitKind g_kinds[2];
int g_kind_count = 0;
void NoteKind(void*, WaitKind kind) {
  if (g_kind_count < 2) g_kinds[g_kind_count++] = kind;
}

TEST_F(BeforeWait, EveryCallbackIsToldTheKindOfWait) {
  Add(NoteKind, nullptr);
  for (WaitKind kind : {WaitKind::kBlocking, WaitKind::kWatching}) {
    g_kind_count = 0;
    RunBeforeWait(kind);
    ASSERT_EQ(g_kind_count, 1);
    EXPECT_EQ(g_kinds[0], kind);
  }
  g_kind_count = 0;
  RunBeforeWait();
  EXPECT_EQ(g_kinds[0], WaitKind::kBlocking) << "a wait that says nothing blocks";
}

TEST_F(BeforeWait, ARoundAllocatesNothing) {
  Tag tags[20];
  for (int i = 0; i < 20; ++i) {
    tags[i].id = i + 1;
    Add(Record, &tags[i]);
  }
  g_run_count = 0;
  g_allocations = 0;
  g_count_allocations = true;
  RunBeforeWait();
  g_count_allocations = false;
  EXPECT_EQ(g_run_count, 20);
  EXPECT_EQ(g_allocations, 0);
}

}  // namespace
