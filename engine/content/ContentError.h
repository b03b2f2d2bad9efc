// A problem found in a content file, located by file, object path and field so that whoever edits
// the content can go straight to it.
#pragma once

#include <string>
#include <vector>

namespace bm {

struct ContentError {
    std::string file;        // the content name or path as it was asked for
    std::string objectPath;  // "Root/Spawns/Point2"; empty for file-level problems
    std::string field;       // "components[1].associatedMap"; empty when no field is at fault
    std::string message;

    // "scenes/Map.json: object 'Root/Spawns/Point2', field 'transform.position': expected ..."
    std::string ToString() const;
};

// Collects the errors and warnings of one load. Errors make the load fail; warnings are logged.
class ContentDiagnostics {
public:
    void Error(ContentError error) { errors_.push_back(std::move(error)); }
    void Warning(ContentError warning) { warnings_.push_back(std::move(warning)); }

    bool HasErrors() const { return !errors_.empty(); }
    const std::vector<ContentError>& Errors() const { return errors_; }
    const std::vector<ContentError>& Warnings() const { return warnings_; }

    // The first error as text, or empty.
    std::string Summary() const;
    // Writes every error and warning to the log under the given area prefix.
    void Log(std::string_view area) const;
    void Append(const ContentDiagnostics& other);

private:
    std::vector<ContentError> errors_;
    std::vector<ContentError> warnings_;
};

}  // namespace bm
