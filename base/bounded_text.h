// Bounded text: a fixed-capacity string of 8-bit (code page 437) characters.
//
// Every text of the door has a capacity of at most 255 characters. Assigning or
// concatenating something longer cuts it to the capacity; nothing is allocated.
// A text may hold any byte, NUL included, so the length is kept apart from the
// characters (a NUL is still stored after the last one for convenience).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// A read-only view of characters, so helpers take any text of any capacity.
struct TextView {
  const char* data = "";
  std::size_t size = 0;

  constexpr TextView() = default;
  constexpr TextView(const char* d, std::size_t n) : data(d), size(n) {}
  TextView(const char* s) : data(s), size(std::strlen(s)) {}                  // NOLINT: implicit by design
  constexpr TextView(std::string_view s) : data(s.data()), size(s.size()) {}  // NOLINT

  constexpr uint8_t operator[](std::size_t i) const { return static_cast<uint8_t>(data[i]); }
  constexpr std::string_view sv() const { return {data, size}; }
  friend bool operator==(TextView a, TextView b) { return a.sv() == b.sv(); }
};

template <std::size_t N>
class BoundedText {
  static_assert(N >= 1 && N <= 255, "texts hold at most 255 characters");

 public:
  static constexpr std::size_t capacity = N;

  constexpr BoundedText() = default;
  BoundedText(TextView t) { assign(t); }               // NOLINT: implicit, cutting to the capacity
  BoundedText(const char* s) { assign(TextView(s)); }  // NOLINT
  template <std::size_t M>
  BoundedText(const BoundedText<M>& o) {
    assign(o.view());
  }  // NOLINT

  BoundedText& operator=(TextView t) {
    assign(t);
    return *this;
  }
  BoundedText& operator=(const char* s) {
    assign(TextView(s));
    return *this;
  }
  template <std::size_t M>
  BoundedText& operator=(const BoundedText<M>& o) {
    assign(o.view());
    return *this;
  }

  void assign(TextView t) {
    std::size_t n = t.size < N ? t.size : N;
    if (n) std::memmove(chars_, t.data, n);
    len_ = static_cast<uint8_t>(n);
    chars_[len_] = 0;
  }
  void clear() {
    len_ = 0;
    chars_[0] = 0;
  }

  // Appends what fits; the rest is cut.
  BoundedText& append(TextView t) {
    std::size_t room = N - len_;
    std::size_t n = t.size < room ? t.size : room;
    if (n) std::memmove(chars_ + len_, t.data, n);
    len_ = static_cast<uint8_t>(len_ + n);
    chars_[len_] = 0;
    return *this;
  }
  BoundedText& append(char c) {
    if (len_ < N) {
      chars_[len_++] = c;
      chars_[len_] = 0;
    }
    return *this;
  }
  BoundedText& operator+=(TextView t) { return append(t); }
  BoundedText& operator+=(char c) { return append(c); }
  template <std::size_t M>
  BoundedText& operator+=(const BoundedText<M>& o) {
    return append(o.view());
  }

  // Drops the last character, if any.
  void pop_back() {
    if (len_) chars_[--len_] = 0;
  }

  std::size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  const char* data() const { return chars_; }
  const char* c_str() const { return chars_; }
  uint8_t operator[](std::size_t i) const { return static_cast<uint8_t>(chars_[i]); }
  void set(std::size_t i, uint8_t c) { chars_[i] = static_cast<char>(c); }
  TextView view() const { return {chars_, len_}; }
  operator TextView() const { return view(); }  // NOLINT
  std::string_view sv() const { return {chars_, len_}; }

  // Up to count characters from position pos (0-based); empty past the end.
  BoundedText substr(std::size_t pos, std::size_t count = 255) const {
    BoundedText r;
    if (pos < len_) r.assign(TextView(chars_ + pos, count < len_ - pos ? count : len_ - pos));
    return r;
  }

  friend bool operator==(const BoundedText& a, const BoundedText& b) { return a.sv() == b.sv(); }
  friend bool operator==(const BoundedText& a, TextView b) { return a.sv() == b.sv(); }
  friend bool operator==(const BoundedText& a, const char* b) { return a.sv() == std::string_view(b); }

 private:
  uint8_t len_ = 0;
  char chars_[N + 1] = {};
};

using Text255 = BoundedText<255>;
using Text80 = BoundedText<80>;
using Text35 = BoundedText<35>;
using Text30 = BoundedText<30>;

// Concatenation gives a text of the largest capacity, cut at 255.
inline Text255 operator+(TextView a, TextView b) {
  Text255 r(a);
  r.append(b);
  return r;
}
template <std::size_t N>
Text255 operator+(const BoundedText<N>& a, TextView b) {
  return a.view() + b;
}
template <std::size_t N>
Text255 operator+(const BoundedText<N>& a, const char* b) {
  return a.view() + TextView(b);
}
template <std::size_t N, std::size_t M>
Text255 operator+(const BoundedText<N>& a, const BoundedText<M>& b) {
  return a.view() + b.view();
}
template <std::size_t N>
Text255 operator+(const char* a, const BoundedText<N>& b) {
  return TextView(a) + b.view();
}
template <std::size_t N>
Text255 operator+(const BoundedText<N>& a, char c) {
  Text255 r(a);
  r.append(c);
  return r;
}
