// Parsing JSON text that comes from outside the process (request bodies) or back from the store,
// with the nesting bound checked before the parser sees it.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace bm::services {

// A request body: a JSON object nested at most kMaxJsonNesting deep; ApiError 400 otherwise.
nlohmann::json ParseRequestJson(std::string_view text);

// JSON the store gives back. A record that is malformed or nested too deep (written by an older
// program or by hand) throws std::runtime_error naming `what`: the call fails with 500 and the
// record stays as it is for the operator.
nlohmann::json ParseStoredJson(std::string_view text, std::string_view what);

}  // namespace bm::services
