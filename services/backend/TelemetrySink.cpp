// Telemetry sink.
#include "services/backend/TelemetrySink.h"

#include "engine/core/Log.h"

#include <httplib.h>

#include <filesystem>

namespace bm::services {

// Turns each JSON value into one newline-ended line, appends it under mutex_ and then, when a URL
// is set, posts the same line. The file is opened by the first write, not here. file_ and size_
// belong together: Rotate resets both, and Write reads the size back from disk when it reopens.
// Forwarding comes after the local append, and its failure is only logged.
TelemetrySink::TelemetrySink(std::string path, size_t maxBytes, int keepFiles, std::string forwardUrl)
    : path_(std::move(path)), maxBytes_(maxBytes), keepFiles_(keepFiles), forwardUrl_(std::move(forwardUrl)) {}

TelemetrySink::~TelemetrySink() {
    if (file_) std::fclose(file_);
}

// Needs mutex_ held by the caller. Renames run from the oldest down so none overwrites a file
// still to be moved: with keepFiles_ 3, .3 is removed, .2 becomes .3, .1 becomes .2.
void TelemetrySink::Rotate() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    std::filesystem::remove(path_ + "." + std::to_string(keepFiles_), ec);
    for (int i = keepFiles_ - 1; i >= 1; --i) {
        std::filesystem::rename(path_ + "." + std::to_string(i), path_ + "." + std::to_string(i + 1), ec);
    }
    std::filesystem::rename(path_, path_ + ".1", ec);
    size_ = 0;
}

bool TelemetrySink::Write(const nlohmann::json& line) {
    const std::string text = line.dump() + "\n";
    {
        std::lock_guard lock(mutex_);
        if (file_ && size_ + text.size() > maxBytes_) Rotate();
        if (!file_) {
            file_ = std::fopen(path_.c_str(), "ab");
            if (!file_) {
                Log::Error("[Telemetry] Cannot open {0}", path_);
                return false;
            }
            std::error_code ec;
            const auto existing = std::filesystem::file_size(path_, ec);
            size_ = ec ? 0 : static_cast<size_t>(existing);
            // A file left by an earlier run may already be full. The size_ > 0 test lets a line
            // longer than maxBytes_ go into an empty file.
            if (size_ > 0 && size_ + text.size() > maxBytes_) {
                Rotate();
                file_ = std::fopen(path_.c_str(), "ab");
                if (!file_) return false;
            }
        }
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) return false;
        std::fflush(file_);
        size_ += text.size();
    }
    // Outside the lock, so a slow endpoint delays this caller but not other writers.
    if (!forwardUrl_.empty()) Forward(text);
    return true;
}

void TelemetrySink::Forward(const std::string& text) {
    // "scheme://host[:port]" for the client, the rest is the path.
    const size_t hostStart = forwardUrl_.find("://");
    const size_t pathStart = forwardUrl_.find('/', hostStart == std::string::npos ? 0 : hostStart + 3);
    const std::string origin = forwardUrl_.substr(0, pathStart);
    const std::string path = pathStart == std::string::npos ? "/" : forwardUrl_.substr(pathStart);
    httplib::Client client(origin);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(2, 0);
    client.set_write_timeout(2, 0);
    const auto result = client.Post(path, text, "application/x-ndjson");
    if (!result || result->status >= 300) {
        Log::Warning("[Telemetry] Forwarding failed: {0}", result ? std::to_string(result->status) : httplib::to_string(result.error()));
    }
}

}  // namespace bm::services
