// Strict parsing of white-space separated text tokens: a token must be
// consumed whole (a NUL byte inside it is not an end), and reals are parsed
// straight into their own precision (a float is never parsed as a double and
// narrowed).
#pragma once
#include <istream>
#include <string>
#include <vector>

namespace kinflow {

bool parseInt(const std::string& token, int& value);
bool parseFloat(const std::string& token, float& value);
bool parseDouble(const std::string& token, double& value);

// Reads the next token and parses it; false when the input ended or the token
// does not parse.
bool readInt(std::istream& in, int& value);
bool readFloat(std::istream& in, float& value);
bool readDouble(std::istream& in, double& value);

// `s` without leading and trailing blanks, tabs and carriage returns.
std::string trimmed(const std::string& s);

}  // namespace kinflow
