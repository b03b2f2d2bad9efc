// What one online-services call ended with: a value, "no such value", or a failed request with
// its reason, so callers can tell a missing record from a request that never got an answer.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace bm {

enum class ServiceStatus { Ok, NotFound, Failed };

// The value type of calls that answer nothing but success.
using ServiceNothing = std::monostate;

template <typename T>
class ServiceResult {
public:
    static ServiceResult Success(T value) {
        ServiceResult r;
        r.status_ = ServiceStatus::Ok;
        r.value_.emplace(std::move(value));
        return r;
    }
    static ServiceResult NotFound(std::string message = {}, int httpStatus = 404) {
        ServiceResult r;
        r.status_ = ServiceStatus::NotFound;
        r.error_ = std::move(message);
        r.httpStatus_ = httpStatus;
        return r;
    }
    static ServiceResult Failure(std::string message, int httpStatus = 0, std::string code = {}) {
        ServiceResult r;
        r.status_ = ServiceStatus::Failed;
        r.error_ = std::move(message);
        r.httpStatus_ = httpStatus;
        r.code_ = std::move(code);
        return r;
    }
    // Carries a non-success outcome over to a call of another value type.
    template <typename U>
    static ServiceResult From(const ServiceResult<U>& other) {
        ServiceResult r;
        r.status_ = other.Status() == ServiceStatus::Ok ? ServiceStatus::Failed : other.Status();
        r.error_ = other.Error();
        r.httpStatus_ = other.HttpStatus();
        r.code_ = other.Code();
        return r;
    }

    ServiceStatus Status() const { return status_; }
    bool Ok() const { return status_ == ServiceStatus::Ok; }
    bool IsNotFound() const { return status_ == ServiceStatus::NotFound; }
    bool IsFailed() const { return status_ == ServiceStatus::Failed; }

    // Only meaningful when Ok().
    T& Value() { return *value_; }
    const T& Value() const { return *value_; }

    // Why the call did not succeed; empty on success.
    const std::string& Error() const { return error_; }
    // The HTTP status of the answer; 0 when no answer came (refused connection, time-out).
    int HttpStatus() const { return httpStatus_; }
    // The backend's stable error code ("conflict", "unauthorized", "timeout", ...), if any.
    const std::string& Code() const { return code_; }

private:
    ServiceStatus status_ = ServiceStatus::Failed;
    std::optional<T> value_;
    std::string error_;
    int httpStatus_ = 0;
    std::string code_;
};

}  // namespace bm
