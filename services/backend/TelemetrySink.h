// Crash reports and analytics events: appended as JSON lines to a local file that is rotated by
// size (file, file.1, ... file.N), and optionally forwarded to a configured HTTP endpoint.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <mutex>
#include <string>

namespace bm::services {

class TelemetrySink {
public:
    TelemetrySink(std::string path, size_t maxBytes, int keepFiles, std::string forwardUrl);
    ~TelemetrySink();
    TelemetrySink(const TelemetrySink&) = delete;
    TelemetrySink& operator=(const TelemetrySink&) = delete;

    // One line per call; false when the line could not be written.
    bool Write(const nlohmann::json& line);

private:
    void Rotate();
    void Forward(const std::string& text);

    std::string path_;
    size_t maxBytes_;
    int keepFiles_;
    std::string forwardUrl_;
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    size_t size_ = 0;
};

}  // namespace bm::services
