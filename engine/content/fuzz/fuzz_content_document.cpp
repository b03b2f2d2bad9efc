// Fuzzes the content document parser: any file text gives a document or diagnostics, never a
// crash; a document read without errors can be walked and searched.
#include "engine/content/ContentDocument.h"

#include "engine/core/Log.h"

#include <cstdint>
#include <string_view>

namespace {

size_t Walk(const bm::ContentDocument& document, const std::vector<bm::ContentObject>& objects) {
    size_t count = 0;
    for (const bm::ContentObject& object : objects) {
        if (document.Find(object.path) == nullptr) __builtin_trap();  // every object is found by its path
        for (const bm::ContentComponent& component : object.components) count += component.type.size();
        count += Walk(document, object.children);
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (bm::Log::SetEnabled(false), true);
    (void)quiet;
    bm::ContentDiagnostics diagnostics;
    const auto document =
        bm::ContentDocument::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json", diagnostics);
    if (!document) __builtin_trap();
    if (!diagnostics.HasErrors()) Walk(*document, document->Objects());
    diagnostics.Summary();
    return 0;
}
