// The authoring component types that entity scenes may name, each with the baker that turns it
// into entity data. Each module registers its bakers with an explicit function.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace bm {

class Baker;
class ContentDocument;

class BakerRegistry {
public:
    using BakeFunction = std::function<void(Baker&)>;

    // Registering a type name twice keeps the first and logs the second as an error.
    bool Register(std::string authoringType, BakeFunction bake);
    bool Contains(std::string_view authoringType) const;
    // nullptr for an unknown type.
    const BakeFunction* Find(std::string_view authoringType) const;
    // Gives each authoring type of the document that has no baker yet one that reads its fields
    // and makes nothing: for tools and tests that bake only part of a scene (its colliders, say).
    void RegisterNullBakersFor(const ContentDocument& document);

private:
    std::map<std::string, BakeFunction, std::less<>> bakers_;
};

}  // namespace bm
