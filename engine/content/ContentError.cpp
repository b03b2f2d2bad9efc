// Formatting and logging of content problems.
#include "engine/content/ContentError.h"

#include "engine/core/Log.h"

namespace bm {

// Turns a located problem into one line of text that leaves out its empty parts, and sends the
// collected lists to the log or on from one collector to another.
std::string ContentError::ToString() const {
    std::string text = file.empty() ? std::string("<content>") : file;
    if (!objectPath.empty()) text += ": object '" + objectPath + "'";
    if (!field.empty()) text += (objectPath.empty() ? ": field '" : ", field '") + field + "'";
    text += ": " + message;
    return text;
}

std::string ContentDiagnostics::Summary() const {
    return errors_.empty() ? std::string() : errors_.front().ToString();
}

void ContentDiagnostics::Log(std::string_view area) const {
    for (const auto& error : errors_) bm::Log::Error("{0} {1}", area, error.ToString());
    for (const auto& warning : warnings_) bm::Log::Warning("{0} {1}", area, warning.ToString());
}

// Keeps the order of `other` and puts it after what is already here, so Summary still gives the
// earliest error added.
void ContentDiagnostics::Append(const ContentDiagnostics& other) {
    errors_.insert(errors_.end(), other.errors_.begin(), other.errors_.end());
    warnings_.insert(warnings_.end(), other.warnings_.begin(), other.warnings_.end());
}

}  // namespace bm
