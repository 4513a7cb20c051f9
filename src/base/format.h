// The run-time's Format: "%[index:][-][width][.precision]type" with the types
// d (signed), u (unsigned), x (hexadecimal), s (text), f (fixed), and "%%".
// "%.2d" pads a number with zeros to at least two digits; "%5s" pads on the
// left, "%-5s" on the right.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

namespace base {

class FormatArg {
public:
    FormatArg(int v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long long v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(const char* v) : value_(std::string(v)) {}
    FormatArg(std::string v) : value_(std::move(v)) {}
    FormatArg(std::string_view v) : value_(std::string(v)) {}

    using Value = std::variant<std::int64_t, std::uint64_t, double, std::string>;
    const Value& value() const { return value_; }

private:
    Value value_;
};

// Raises EConvertError "Format '%s' invalid or incompatible with argument"
// when a placeholder is malformed, has no argument, or does not fit its type.
std::string Format(const std::string& format, std::initializer_list<FormatArg> args);

}  // namespace base
