// The content files the tool makes: path relative to the content root → exact bytes.
#pragma once

#include <map>
#include <string>

namespace bm::contenttool {

using GeneratedFiles = std::map<std::string, std::string>;

}  // namespace bm::contenttool
