// Typed field reading with located errors.
#include "engine/content/ContentFields.h"

#include <cmath>
#include <limits>

namespace bm {

namespace {

// Reads named values out of one JSON object, converting each to a C++ type or falling back when it
// is absent or unusable. The typed readers go through Find, which also notes the name as read, and
// report bad values to the shared diagnostics with their file, object and field path. Reading goes
// on after an error, so the diagnostics are the only sign that a fallback stands for bad content.
// WarnUnread compares the noted names with the object's keys, so it belongs after the last read.
const nlohmann::json& EmptyObject() {
    static const nlohmann::json empty = nlohmann::json::object();
    return empty;
}

std::string TypeName(const nlohmann::json& value) { return value.type_name(); }

// JSON numbers come as signed, unsigned or floating; a float is accepted where an integer is
// expected only when it has no fractional part.
bool ToInteger(const nlohmann::json& value, long double& out) {
    // is_number_integer is true for unsigned values too, so the inner test picks the getter: 2^63
    // or more read as int64_t would come out negative.
    if (value.is_number_integer() || value.is_number_unsigned()) {
        out = value.is_number_unsigned() ? static_cast<long double>(value.get<uint64_t>())
                                         : static_cast<long double>(value.get<int64_t>());
        return true;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Infinity and NaN are refused along with fractions: 3.0 passes as 3, while 3.5 does not.
        if (!std::isfinite(d) || std::trunc(d) != d) return false;
        out = static_cast<long double>(d);
        return true;
    }
    return false;
}

bool ToFloat(const nlohmann::json& value, float& out) {
    if (!value.is_number()) return false;
    const double d = value.get<double>();
    // Checked as a double before narrowing, because converting a value beyond float's range is
    // undefined: 1e39 is refused, as the largest float is about 3.4e38.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
    out = static_cast<float>(d);
    return true;
}

}  // namespace

// Both branches are lvalues, so fields_ refers to the caller's object or to the static empty one
// and nothing is copied. The empty object has to be static for that reference to stay valid.
ContentFields::ContentFields(const nlohmann::json& fields, ContentLocation location,
                             ContentDiagnostics& diagnostics)
    : fields_(fields.is_object() ? fields : EmptyObject()),
      location_(std::move(location)),
      diagnostics_(diagnostics) {}

std::string ContentFields::FieldPath(std::string_view name) const {
    if (location_.fieldPrefix.empty()) return std::string(name);
    return location_.fieldPrefix + "." + std::string(name);
}

// Does not note the name as read, so a field that is only tested with Has still gets a warning
// from WarnUnread.
bool ContentFields::Has(std::string_view name) const {
    return fields_.find(std::string(name)) != fields_.end();
}

const nlohmann::json* ContentFields::Find(std::string_view name) {
    // Noted before the lookup and before any type check, so a field with a bad value gets its
    // error but not an unknown-field warning as well.
    read_.emplace(name);
    const auto it = fields_.find(std::string(name));
    if (it == fields_.end()) return nullptr;
    return &*it;
}

void ContentFields::Error(std::string_view name, std::string message) {
    diagnostics_.Error({location_.file, location_.objectPath, FieldPath(name), std::move(message)});
}

// An explicit null counts as present and is reported, since ToInteger refuses it; only a missing
// field gives the fallback quietly.
int32_t ContentFields::Int(std::string_view name, int32_t fallback) {
    const auto* value = Find(name);
    if (!value) return fallback;
    long double n = 0;
    if (!ToInteger(*value, n)) {
        Error(name, "expected a whole number, found " + value->dump());
        return fallback;
    }
    // Compared before the cast, because casting an out-of-range floating value to an integer is
    // undefined: 2147483648 is one too many and gives the fallback.
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) {
        Error(name, "value " + value->dump() + " is outside the 32-bit signed range");
        return fallback;
    }
    return static_cast<int32_t>(n);
}

uint32_t ContentFields::UInt(std::string_view name, uint32_t fallback) {
    const auto* value = Find(name);
    if (!value) return fallback;
    long double n = 0;
    if (!ToInteger(*value, n)) {
        Error(name, "expected a whole number, found " + value->dump());
        return fallback;
    }
    if (n < 0 || n > std::numeric_limits<uint32_t>::max()) {
        Error(name, "value " + value->dump() + " is outside the 32-bit unsigned range");
        return fallback;
    }
    return static_cast<uint32_t>(n);
}

float ContentFields::Float(std::string_view name, float fallback) {
    const auto* value = Find(name);
    if (!value) return fallback;
    float f = 0;
    if (!ToFloat(*value, f)) {
        Error(name, "expected a number within float range, found " + value->dump());
        return fallback;
    }
    return f;
}

bool ContentFields::Bool(std::string_view name, bool fallback) {
    const auto* value = Find(name);
    if (!value) return fallback;
    if (!value->is_boolean()) {
        Error(name, "expected true or false, found " + value->dump());
        return fallback;
    }
    return value->get<bool>();
}

std::string ContentFields::String(std::string_view name, std::string fallback) {
    const auto* value = Find(name);
    if (!value) return fallback;
    if (!value->is_string()) {
        Error(name, "expected a string, found " + value->dump());
        return fallback;
    }
    return value->get<std::string>();
}

float3 ContentFields::Float3(std::string_view name, float3 fallback) {
    const auto* value = Find(name);
    if (!value) return fallback;
    float3 result{};
    bool ok = value->is_array() && value->size() == 3;
    // Stops at the first bad element; the partly filled result is then dropped and the whole
    // fallback returned, never a mix of the two.
    for (size_t i = 0; ok && i < 3; ++i) {
        float f = 0;
        ok = ToFloat((*value)[i], f);
        result[static_cast<int>(i)] = f;
    }
    if (!ok) {
        Error(name, "expected [x, y, z], found " + value->dump());
        return fallback;
    }
    return result;
}

std::vector<float> ContentFields::FloatList(std::string_view name) {
    std::vector<float> result;
    const auto* value = Find(name);
    if (!value) return result;
    if (!value->is_array()) {
        Error(name, "expected a list of numbers, found " + TypeName(*value));
        return result;
    }
    for (size_t i = 0; i < value->size(); ++i) {
        float f = 0;
        if (!ToFloat((*value)[i], f)) {
            // The bad element is dropped and later ones move up: [1, "x", 3] gives {1, 3} with an
            // error at index 1, so positions match the file only when there was no error.
            Error(std::string(name) + "[" + std::to_string(i) + "]", "expected a number, found " + (*value)[i].dump());
            continue;
        }
        result.push_back(f);
    }
    return result;
}

// Text has to match a name exactly, including case. A number is taken as an index, so with three
// names 2 passes and 3 is an error. The fallback is returned without a range check.
int ContentFields::EnumIndex(std::string_view name, int fallback, std::span<const std::string_view> names) {
    const auto* value = Find(name);
    if (!value) return fallback;
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == text) return static_cast<int>(i);
        }
    } else {
        long double n = 0;
        if (ToInteger(*value, n) && n >= 0 && n < static_cast<long double>(names.size())) return static_cast<int>(n);
    }
    std::string allowed;
    for (const auto& n : names) allowed += (allowed.empty() ? "" : ", ") + std::string(n);
    Error(name, "expected one of " + allowed + ", found " + value->dump());
    return fallback;
}

ContentReference ContentFields::ParseReference(const nlohmann::json& value, const std::string& fieldPath) {
    ContentReference reference;
    reference.field = fieldPath;
    if (value.is_null()) return reference;
    static constexpr std::pair<std::string_view, ContentReferenceKind> kinds[] = {
        {"object", ContentReferenceKind::Object},
        {"template", ContentReferenceKind::Template},
        {"scene", ContentReferenceKind::Scene},
    };
    // The size test refuses an object with two keys, such as both "object" and "scene", rather
    // than picking one by the order of `kinds`.
    if (value.is_object() && value.size() == 1) {
        for (const auto& [key, kind] : kinds) {
            const auto it = value.find(std::string(key));
            if (it == value.end()) continue;
            if (!it->is_string() || it->get_ref<const std::string&>().empty()) break;
            reference.kind = kind;
            reference.target = it->get<std::string>();
            return reference;
        }
    }
    diagnostics_.Error({location_.file, location_.objectPath, fieldPath,
                        "expected {\"object\": path}, {\"template\": name} or {\"scene\": name}, found " +
                            value.dump()});
    return reference;
}

ContentReference ContentFields::Reference(std::string_view name) {
    const auto* value = Find(name);
    if (!value) return ContentReference{ContentReferenceKind::None, {}, FieldPath(name)};
    return ParseReference(*value, FieldPath(name));
}

std::vector<ContentReference> ContentFields::References(std::string_view name) {
    std::vector<ContentReference> result;
    const auto* value = Find(name);
    if (!value) return result;
    if (!value->is_array()) {
        Error(name, "expected a list of references, found " + TypeName(*value));
        return result;
    }
    for (size_t i = 0; i < value->size(); ++i) {
        // A bad entry stays in the list as kind None, unlike in FloatList, so index i of the
        // result is entry i in the file.
        result.push_back(ParseReference((*value)[i], FieldPath(name) + "[" + std::to_string(i) + "]"));
    }
    return result;
}

const nlohmann::json* ContentFields::Raw(std::string_view name) { return Find(name); }

void ContentFields::WarnUnread() {
    for (const auto& [key, value] : fields_.items()) {
        if (key == "type" || read_.contains(key)) continue;
        diagnostics_.Warning({location_.file, location_.objectPath, FieldPath(key),
                              "unknown field (misspelt, or not read by this component type)"});
    }
}

}  // namespace bm
