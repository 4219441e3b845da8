// ShortString at its edges: whatever does not fit is cut at the maximum, whichever
// way it arrives, and an empty string answers back() without reading outside.
#include "base/short_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

using Five = ShortString<5>;

TEST(ShortString, TextThatDoesNotFitIsCutAtTheMaximum) {
  struct Case {
    const char* name;
    const char* start;  // what the string holds before the step
    void (*step)(Five& s);
    std::string_view want;
  } cases[] = {
      {"assigned from a longer view", "", [](Five& s) { s = std::string_view("abcdefgh"); },
       "abcde"},
      {"made from a longer view", "", [](Five& s) { s = Five(std::string_view("abcdefgh")); },
       "abcde"},
      {"assigned from a longer C string", "", [](Five& s) { s = "abcdefgh"; }, "abcde"},
      {"made from a longer C string", "", [](Five& s) { s = Five("abcdefgh"); }, "abcde"},
      {"exactly the maximum", "", [](Five& s) { s = "abcde"; }, "abcde"},
      {"a shorter assignment replaces all of a longer one", "abcde", [](Five& s) { s = "xy"; },
       "xy"},
      {"a view's NUL is a character like any other", "",
       [](Five& s) { s = std::string_view("a\0b", 3); }, std::string_view("a\0b", 3)},
      {"append keeps what fits", "abc", [](Five& s) { s.append("defg"); }, "abcde"},
      {"append to a full string drops it all", "abcde", [](Five& s) { s.append("x"); }, "abcde"},
      {"push_back past the maximum is dropped", "abcde", [](Five& s) { s.push_back('z'); },
       "abcde"},
      {"+= text keeps what fits", "ab", [](Five& s) { s += "cdefg"; }, "abcde"},
      {"+= a character fills the last place", "abcd", [](Five& s) { s += 'e'; }, "abcde"},
      {"+= a character past the maximum is dropped", "abcde", [](Five& s) { s += 'f'; }, "abcde"},
      {"pop_back on empty stays empty", "", [](Five& s) { s.pop_back(); }, ""},
      {"pop_back makes room again", "abcde", [](Five& s) { s.pop_back(); }, "abcd"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Five s = row.start;
    row.step(s);
    EXPECT_EQ(s.view(), row.want);
    EXPECT_EQ(s.size(), row.want.size());
    EXPECT_EQ(s.empty(), row.want.empty());
    EXPECT_EQ(s.full(), row.want.size() == Five::kMax);
    s.push_back('!');  // the length is still right: one more goes on when there is room
    EXPECT_EQ(s.size(), std::min(row.want.size() + 1, Five::kMax));
  }
}

// The length is a byte: a text of 256 or more must not wrap it round.
TEST(ShortString, LongestStringCutsBeyond255) {
  for (size_t n : {255u, 256u, 300u, 511u}) {
    SCOPED_TRACE(n);
    ShortString<255> s(std::string(n, 'x'));
    EXPECT_EQ(s.size(), 255u);
    EXPECT_TRUE(s.full());
    s.push_back('y');
    EXPECT_EQ(s.view(), std::string(255, 'x'));
  }
}

TEST(ShortString, NoRoomAtAll) {
  ShortString<0> s = "abc";
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(s.full());
  s.push_back('a');
  s += "bc";
  s.pop_back();
  EXPECT_EQ(s.view(), "");
  EXPECT_EQ(s.back(), '\0');
}

TEST(ShortString, BackIsTheLastCharacterOrNul) {
  struct Case {
    const char* name;
    const char* start;
    void (*step)(Five& s);
    char want;
  } cases[] = {
      {"never filled", "", [](Five&) {}, '\0'},
      {"emptied by pop_back", "x", [](Five& s) { s.pop_back(); }, '\0'},
      {"emptied by clear", "abc", [](Five& s) { s.clear(); }, '\0'},
      {"assigned empty", "abc", [](Five& s) { s = ""; }, '\0'},
      {"one character", "q", [](Five&) {}, 'q'},
      {"cut at the maximum", "abcdefgh", [](Five&) {}, 'e'},
      {"after pop_back", "abc", [](Five& s) { s.pop_back(); }, 'b'},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Five s = row.start;
    row.step(s);
    EXPECT_EQ(s.back(), row.want);
  }
}

// A non-zero byte right before the text, so a read in front of it shows.
TEST(ShortString, BackOfEmptyReadsNothingInFrontOfTheText) {
  struct Guarded {
    char before = 'X';
    Five text;
  } guarded;
  EXPECT_EQ(guarded.text.back(), '\0');
  guarded.text = "ab";
  guarded.text.clear();
  EXPECT_EQ(guarded.text.back(), '\0');
}

}  // namespace
