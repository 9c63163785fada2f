#include "base/text_tokens.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace kinflow {

namespace {

// The C parsers stop at a NUL byte, so "60\0..." would pass as 60: a token
// holding one is not a number.
bool parsable(const std::string& token) {
  return !token.empty() && token.find('\0') == std::string::npos;
}

}  // namespace

bool parseInt(const std::string& token, int& value) {
  if (!parsable(token)) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(token.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

namespace {

// A finite number in the whole token, read by strtof or strtod.
template <typename T>
bool parseReal(const std::string& token, T& value, T (*convert)(const char*, char**)) {
  if (!parsable(token)) return false;
  char* end = nullptr;
  const T v = convert(token.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace

bool parseFloat(const std::string& token, float& value) {
  return parseReal(token, value, std::strtof);
}

bool parseDouble(const std::string& token, double& value) {
  return parseReal(token, value, std::strtod);
}

bool readInt(std::istream& in, int& value) {
  std::string token;
  return static_cast<bool>(in >> token) && parseInt(token, value);
}

bool readFloat(std::istream& in, float& value) {
  std::string token;
  return static_cast<bool>(in >> token) && parseFloat(token, value);
}

bool readDouble(std::istream& in, double& value) {
  std::string token;
  return static_cast<bool>(in >> token) && parseDouble(token, value);
}

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace kinflow
