// The error every handler throws for a refused request: HTTP status, a stable code, a message.
#pragma once

#include <stdexcept>
#include <string>

namespace bm::services {

// Carries a refusal from the place that detects it to whoever catches it, with the message held by
// the runtime_error base and the status and code kept beside it.
class ApiError : public std::runtime_error {
public:
    // Must stay non-explicit: the factories below return braced lists, which an explicit
    // constructor would not accept.
    ApiError(int status, std::string code, const std::string& message)
        : std::runtime_error(message), status_(status), code_(std::move(code)) {}
    int Status() const { return status_; }
    const std::string& Code() const { return code_; }

    static ApiError BadRequest(const std::string& m) { return {400, "bad_request", m}; }
    static ApiError Unauthorized(const std::string& m) { return {401, "unauthorized", m}; }
    static ApiError Forbidden(const std::string& m) { return {403, "forbidden", m}; }
    static ApiError NotFound(const std::string& m) { return {404, "not_found", m}; }
    static ApiError Conflict(const std::string& m) { return {409, "conflict", m}; }
    static ApiError TooMany(const std::string& m) { return {429, "rate_limited", m}; }

private:
    int status_;
    std::string code_;
};

}  // namespace bm::services
