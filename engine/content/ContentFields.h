// Typed reading of one component's fields from content JSON. A missing field gives the fallback;
// a field of the wrong type or range is reported with its file, object path and field name, and
// also gives the fallback, so one bad value never stops the rest of the object from being read.
#pragma once

#include "engine/content/ContentError.h"
#include "engine/content/ContentReference.h"
#include "engine/math/Math.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

// Where a set of fields sits: used as the prefix of every message about them.
struct ContentLocation {
    std::string file;
    std::string objectPath;
    std::string fieldPrefix;  // "components[2]"
};

class ContentFields {
public:
    // `fields` must outlive this reader. A non-object `fields` is treated as empty.
    ContentFields(const nlohmann::json& fields, ContentLocation location, ContentDiagnostics& diagnostics);

    const ContentLocation& Location() const { return location_; }
    ContentDiagnostics& Diagnostics() { return diagnostics_; }

    bool Has(std::string_view name) const;

    int32_t Int(std::string_view name, int32_t fallback);
    uint32_t UInt(std::string_view name, uint32_t fallback);
    float Float(std::string_view name, float fallback);
    bool Bool(std::string_view name, bool fallback);
    std::string String(std::string_view name, std::string fallback = {});
    float3 Float3(std::string_view name, float3 fallback);
    std::vector<float> FloatList(std::string_view name);

    // An enumeration written as one of `names` or as its index into them.
    int EnumIndex(std::string_view name, int fallback, std::span<const std::string_view> names);
    template <typename E>
    E Enum(std::string_view name, E fallback, std::initializer_list<std::string_view> names) {
        return static_cast<E>(EnumIndex(name, static_cast<int>(fallback),
                                        std::span<const std::string_view>(names.begin(), names.size())));
    }

    // A missing field or null gives a reference of kind None.
    ContentReference Reference(std::string_view name);
    std::vector<ContentReference> References(std::string_view name);

    // The raw value of a field with a shape of its own, or nullptr when absent.
    const nlohmann::json* Raw(std::string_view name);

    // Reports a problem with a field that the caller found (e.g. a value out of its allowed set).
    void Error(std::string_view name, std::string message);
    // Fields present in the content that nobody read: almost always a misspelt name.
    void WarnUnread();

    std::string FieldPath(std::string_view name) const;

private:
    const nlohmann::json* Find(std::string_view name);
    ContentReference ParseReference(const nlohmann::json& value, const std::string& fieldPath);

    const nlohmann::json& fields_;
    ContentLocation location_;
    ContentDiagnostics& diagnostics_;
    std::set<std::string, std::less<>> read_;
};

}  // namespace bm
