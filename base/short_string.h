// Length-limited text as the door's records hold it: at most N characters, and an
// assignment that does not fit is cut at N, never an error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <size_t N>
class ShortString {
  static_assert(N <= 255, "a short string holds at most 255 characters");

 public:
  static constexpr size_t kMax = N;

  ShortString() = default;
  ShortString(std::string_view s) { assign(s); }  // NOLINT: implicit, like the language's strings
  ShortString(const char* s) { assign(std::string_view(s)); }  // NOLINT
  ShortString& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  ShortString& operator=(const char* s) {
    assign(std::string_view(s));
    return *this;
  }

  void assign(std::string_view s) {
    len_ = static_cast<uint8_t>(s.size() < N ? s.size() : N);
    for (size_t i = 0; i < len_; ++i) data_[i] = s[i];
  }
  /// A record's field image: all N bytes at bytes are copied, n of them (at most
  /// N) are the text. One fixed-size copy, where assign copies what the text holds.
  void AssignImage(const char* bytes, size_t n) {
    if constexpr (N > 0) std::memcpy(data_, bytes, N);
    len_ = static_cast<uint8_t>(n < N ? n : N);
  }
  /// Appends what fits; the rest is dropped.
  void append(std::string_view s) {
    if constexpr (N > 0) {  // a string with no room has nothing to copy into
      size_t n = s.size() < N - len_ ? s.size() : N - len_;
      if (n > 0) std::memcpy(data_ + len_, s.data(), n);
      len_ = static_cast<uint8_t>(len_ + n);
    }
  }
  /// count copies of c, as many as fit.
  void append(size_t count, char c) {
    if constexpr (N > 0) {
      size_t n = count < N - len_ ? count : N - len_;
      if (n > 0) std::memset(data_ + len_, c, n);
      len_ = static_cast<uint8_t>(len_ + n);
    }
  }
  ShortString& operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  ShortString& operator+=(char c) {
    push_back(c);
    return *this;
  }
  /// A character beyond the maximum is dropped.
  void push_back(char c) {
    if (len_ < N) data_[len_++] = c;
  }
  void pop_back() {
    if (len_ > 0) --len_;
  }
  void clear() { len_ = 0; }

  size_t size() const { return len_; }
  size_t length() const { return len_; }
  bool empty() const { return len_ == 0; }
  bool full() const { return len_ == N; }
  char operator[](size_t i) const { return data_[i]; }
  char& operator[](size_t i) { return data_[i]; }
  /// The last character; '\0' when empty.
  char back() const { return len_ > 0 ? data_[len_ - 1] : '\0'; }
  const char* data() const { return data_; }

  std::string_view view() const { return std::string_view(data_, len_); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

  bool operator==(std::string_view other) const { return view() == other; }

 private:
  char data_[N == 0 ? 1 : N] = {};
  uint8_t len_ = 0;
};
