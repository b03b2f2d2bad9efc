// Fuzzes the device settings store's load of its file: any file content gives a store (empty when
// the file is set aside), and what it holds reads back as the types it reports.
#include "engine/core/Log.h"
#include "engine/core/Settings.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path dir = [] {
        bm::Log::SetEnabled(false);
        return std::filesystem::temp_directory_path() / ("bm-fuzz-settings-" + std::to_string(::getpid()));
    }();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);  // set-aside copies of earlier inputs
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / bm::Settings::kFileName;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    bm::Settings settings(file);
    for (const char* key : {"ServicesBaseUrl", "ServicesTimeoutMs", "ServicesInstallId", "volume", ""}) {
        if (!settings.HasKey(key)) continue;
        settings.GetInt(key);
        settings.GetFloat(key);
        settings.GetString(key);
    }
    return 0;
}
