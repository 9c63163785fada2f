#include "base/text_tokens.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

bool parseInt(const std::string& token, int& value) {
  if (token.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(token.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

bool parseFloat(const std::string& token, float& value) {
  if (token.empty()) return false;
  char* end = nullptr;
  const float v = std::strtof(token.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool parseDouble(const std::string& token, double& value) {
  if (token.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(token.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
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
