// Logging for every module: info, warning and error lines over spdlog, with positional format
// arguments ({0}) so messages stand verbatim. Thread-safe; output can be switched off at run time.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    template <typename... Args>
    static void Info(fmt::format_string<Args...> format, Args&&... args) {
        Write(LogLevel::Info, fmt::format(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    static void Warning(fmt::format_string<Args...> format, Args&&... args) {
        Write(LogLevel::Warning, fmt::format(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    static void Error(fmt::format_string<Args...> format, Args&&... args) {
        Write(LogLevel::Error, fmt::format(format, std::forward<Args>(args)...));
    }

    static void Write(LogLevel level, std::string_view message);

    // Switches all output (console and capture sinks) on or off.
    static void SetEnabled(bool enabled);
    static bool IsEnabled();
};

}  // namespace bm
