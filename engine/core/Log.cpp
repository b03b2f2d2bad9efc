// Console output through spdlog plus any live capture sinks.
#include "engine/core/Log.h"

#include "engine/core/LogCapture.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>

namespace bm {
namespace {

// Sends a message to a coloured stderr logger and then to the live LogCapture objects. Captures
// add themselves to a shared list when constructed and leave it when destroyed, under the mutex
// that Write holds while walking the list, so none can disappear during an append. The list mutex
// is taken before a capture's own mutex.
std::atomic<bool> g_enabled{true};

std::mutex& CapturesMutex() {
    static std::mutex m;
    return m;
}
std::vector<LogCapture*>& Captures() {
    static std::vector<LogCapture*> c;
    return c;
}

spdlog::logger& Console() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = spdlog::stderr_color_mt("brackmoor");
        l->set_pattern("%H:%M:%S.%e %^%l%$ %v");
        return l;
    }();
    return *logger;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view message) {
    // Turning logging off silences captures as well as the console.
    if (!g_enabled.load(std::memory_order_relaxed)) return;
    switch (level) {
        // The "{}" format keeps braces inside the message from being read as placeholders.
        case LogLevel::Info: Console().info("{}", message); break;
        case LogLevel::Warning: Console().warn("{}", message); break;
        case LogLevel::Error: Console().error("{}", message); break;
    }
    std::lock_guard lock(CapturesMutex());
    for (LogCapture* capture : Captures()) capture->Append(level, message);
}

void Log::SetEnabled(bool enabled) { g_enabled.store(enabled); }
bool Log::IsEnabled() { return g_enabled.load(); }

LogCapture::LogCapture() {
    std::lock_guard lock(CapturesMutex());
    Captures().push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(CapturesMutex());
    auto& c = Captures();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

void LogCapture::Append(LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(text)});
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

// Counts lines, not occurrences: a line holding the text twice adds 1.
size_t LogCapture::Count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        return l.text.find(text) != std::string::npos;
    }));
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace bm
