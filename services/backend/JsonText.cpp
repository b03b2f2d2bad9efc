// Bounded JSON parsing for bodies and stored values.
#include "services/backend/JsonText.h"

#include "services/backend/ApiError.h"

#include "engine/core/JsonNesting.h"

#include <string>

namespace bm::services {

// Both parsers check the nesting first and then parse without exceptions, so malformed text comes
// back as a discarded value that each function turns into its own kind of error.
nlohmann::json ParseRequestJson(std::string_view text) {
    if (!IsJsonNestingWithin(text)) {
        throw ApiError::BadRequest("the body nests deeper than " + std::to_string(kMaxJsonNesting) + " levels");
    }
    nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
    // A discarded value is not an object either, so malformed text gets this same 400.
    if (!body.is_object()) throw ApiError::BadRequest("the body must be a JSON object");
    return body;
}

nlohmann::json ParseStoredJson(std::string_view text, std::string_view what) {
    if (!IsJsonNestingWithin(text)) {
        throw std::runtime_error("stored " + std::string(what) + " nests deeper than " +
                                 std::to_string(kMaxJsonNesting) + " levels");
    }
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    // Any valid JSON value passes here, scalars and null included; only unparsable text is
    // refused.
    if (value.is_discarded()) throw std::runtime_error("stored " + std::string(what) + " is not JSON");
    return value;
}

}  // namespace bm::services
