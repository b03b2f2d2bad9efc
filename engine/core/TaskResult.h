// What a piece of background work ended with: its value, or the exception it threw.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace bm {

// Thrown into a task's result when its token was cancelled before the work started.
class TaskCancelled : public std::runtime_error {
public:
    TaskCancelled() : std::runtime_error("task cancelled") {}
};

namespace detail {
inline std::string DescribeException(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}
}  // namespace detail

template <typename T>
class TaskResult {
public:
    static TaskResult FromValue(T value) {
        TaskResult r;
        r.value_.emplace(std::move(value));
        return r;
    }
    static TaskResult FromError(std::exception_ptr error) {
        TaskResult r;
        r.error_ = std::move(error);
        return r;
    }

    bool Ok() const { return value_.has_value(); }
    // Rethrows the work's exception when it failed.
    T& Value() {
        if (error_) std::rethrow_exception(error_);
        return *value_;
    }
    const T& Value() const {
        if (error_) std::rethrow_exception(error_);
        return *value_;
    }
    const std::exception_ptr& Error() const { return error_; }
    std::string ErrorMessage() const { return detail::DescribeException(error_); }

private:
    std::optional<T> value_;
    std::exception_ptr error_;
};

template <>
class TaskResult<void> {
public:
    static TaskResult FromValue() { return TaskResult(); }
    static TaskResult FromError(std::exception_ptr error) {
        TaskResult r;
        r.error_ = std::move(error);
        return r;
    }

    bool Ok() const { return !error_; }
    void Value() const {
        if (error_) std::rethrow_exception(error_);
    }
    const std::exception_ptr& Error() const { return error_; }
    std::string ErrorMessage() const { return detail::DescribeException(error_); }

private:
    std::exception_ptr error_;
};

}  // namespace bm
