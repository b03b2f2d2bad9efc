// Generated-content JSON formatting.
#include "apps/brackmoor-content-tool/JsonText.h"

#include <cmath>

namespace bm::contenttool {
namespace {

// Turns a JSON value into indented text by recursion: Write puts whatever IsFlat accepts on one
// line and opens everything else over several, two spaces per level. IsFlat accepts scalars and
// arrays of scalars or of scalar arrays, so [[0,1],[2,3]] stays on one line while [[[0]]] is
// split.
bool IsFlat(const nlohmann::json& j) {
    if (!j.is_array()) return !j.is_object();
    for (const auto& e : j) {
        if (e.is_object()) return false;
        if (e.is_array()) {
            for (const auto& inner : e) {
                if (inner.is_structured()) return false;
            }
        }
    }
    return true;
}

void Write(const nlohmann::json& j, int indent, std::string& out) {
    const std::string pad(static_cast<size_t>(indent) * 2, ' ');
    const std::string innerPad(static_cast<size_t>(indent + 1) * 2, ' ');
    if (IsFlat(j)) {
        out += j.dump();
        return;
    }
    const bool object = j.is_object();
    out += object ? "{\n" : "[\n";
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        out += innerPad;
        // Dumping the key as a JSON string adds its quotes and escapes.
        if (object) out += nlohmann::json(it.key()).dump() + ": ";
        Write(*it, indent + 1, out);
    }
    out += "\n" + pad + (object ? "}" : "]");
}

}  // namespace

double Round(double value, int digits) {
    // Round(1.23456, 3) scales to 1234.56, rounds to 1235 and gives 1.235.
    const double scale = std::pow(10.0, digits);
    const double r = std::round(value * scale) / scale;
    return r == 0.0 ? 0.0 : r;  // no "-0.0" in the files
}

std::string ToJsonText(const nlohmann::json& json) {
    std::string out;
    Write(json, 0, out);
    out += "\n";
    return out;
}

}  // namespace bm::contenttool
