// Fuzzes the services' settings file reader and the range checks after it.
#include "services/backend/ServicesSettings.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bm::services::ServicesSettings settings;
    try {
        bm::services::LoadSettingsText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json", settings);
        bm::services::ValidateSettings(settings);
    } catch (const std::runtime_error&) {
        // Refused with a message: what a bad file must get.
    }
    return 0;
}
