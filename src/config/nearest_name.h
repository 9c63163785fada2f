// The name of a list nearest to a misspelt one, for the line that refuses it.
#pragma once
#include <string>
#include <vector>

namespace kinflow {

// Levenshtein distance: insertions, deletions and substitutions of one
// character each.
std::size_t editDistance(const std::string& a, const std::string& b);

// The name of `names` at the least distance from `name` (the first of a tie);
// "" for an empty list.
std::string nearestName(const std::string& name, const std::vector<std::string>& names);

}  // namespace kinflow
