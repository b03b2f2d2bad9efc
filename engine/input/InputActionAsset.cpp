// Reading an action asset from its JSON text, and the asset-wide lookups.
#include "engine/input/InputActionAsset.h"

#include "engine/input/InputSystem.h"

#include <nlohmann/json.hpp>

namespace bm {

namespace {

using Json = nlohmann::json;

// Builds maps, actions, bindings and control schemes from JSON, then answers lookups over them and
// passes enabling and evaluation on to the maps. Load works through each map's actions before its
// bindings, since a binding must name an action that is already there, and hands the finished map
// to the asset. The small readers treat a missing or null entry as empty, while a wrong type
// throws an InputActionError whose text says where in the asset it occurred. Lookups walk the maps
// in file order, so the first match wins.
std::string Text(const Json& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_string()) throw InputActionError(where + ": '" + key + "' must be text");
    return it->get<std::string>();
}

bool Flag(const Json& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return false;
    if (!it->is_boolean()) throw InputActionError(where + ": '" + key + "' must be true or false");
    return it->get<bool>();
}

const Json& List(const Json& object, const char* key, const std::string& where) {
    // Static because a reference is returned: a missing list must still refer to something that
    // outlives the call. Otherwise the result points into `object`, which has to stay alive while
    // it is looped over.
    static const Json empty = Json::array();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return empty;
    if (!it->is_array()) throw InputActionError(where + ": '" + key + "' must be a list");
    return *it;
}

// whyNot is taken by reference, so callers can pass it in the same call as the parser that fills
// it; the text is read only here, after that parser has run.
template <typename T>
T Checked(std::optional<T> parsed, const std::string& where, const std::string& whyNot) {
    if (!parsed) throw InputActionError(where + ": " + whyNot);
    return std::move(*parsed);
}

InputActionType ParseType(const std::string& type, const std::string& where) {
    if (type == "Value") return InputActionType::Value;
    if (type == "Button") return InputActionType::Button;
    if (type == "PassThrough") return InputActionType::PassThrough;
    // A missing type arrives here as empty text and is refused too, so every action has to state
    // its type.
    throw InputActionError(where + ": unknown action type '" + type + "'");
}

std::vector<std::string> SplitGroups(const std::string& groups) {
    std::vector<std::string> list;
    size_t begin = 0;
    while (begin <= groups.size()) {
        // Clamping to the size handles the last group, which has no ';' after it. Unclamped, end +
        // 1 would wrap round to 0 and the loop would start over.
        const size_t end = std::min(groups.find(';', begin), groups.size());
        // Empty pieces are dropped: ";A;B" gives "A" and "B", and an empty text gives no groups.
        if (end > begin) list.push_back(groups.substr(begin, end - begin));
        begin = end + 1;
    }
    return list;
}

// A composite's path holds a composite name with optional parameters instead of a control path.
// Parameters that are not given keep the defaults of InputBinding, and unknown ones are refused so
// that a misspelling does not pass unnoticed.
void ResolveComposite(InputBinding& binding, const std::string& where) {
    std::string whyNot;
    const auto entries = Checked(ParseNameAndParametersList(binding.path, whyNot), where, whyNot);
    if (entries.size() != 1) throw InputActionError(where + ": a composite's path names one composite");
    const NameAndParameters& entry = entries.front();
    if (entry.name == "2DVector" || entry.name == "Dpad") {
        binding.composite = CompositeKind::Vector2D;
        for (const auto& [key, value] : entry.parameters) {
            if (key != "normalize")
                throw InputActionError(where + ": composite '" + entry.name + "' has no parameter '" + key +
                                       "'");
            // Parameters are numbers, so any value but zero switches normalizing on.
            binding.normalize = value != 0.0f;
        }
    } else if (entry.name == "1DAxis") {
        binding.composite = CompositeKind::Axis1D;
        for (const auto& [key, value] : entry.parameters) {
            if (key == "minValue") {
                binding.minValue = value;
            } else if (key == "maxValue") {
                binding.maxValue = value;
            } else {
                throw InputActionError(where + ": composite '1DAxis' has no parameter '" + key + "'");
            }
        }
    } else {
        throw InputActionError(where + ": unknown composite '" + entry.name + "'");
    }
}

// These numbers are the slots InputAction::ReadComposite computes with and the order
// BindingDisplayName lists, so the three have to change together. Names are case-sensitive, and -1
// makes Load refuse the part.
int PartIndex(CompositeKind composite, const std::string& name) {
    if (composite == CompositeKind::Vector2D) {
        if (name == "up") return 0;
        if (name == "down") return 1;
        if (name == "left") return 2;
        if (name == "right") return 3;
    } else if (composite == CompositeKind::Axis1D) {
        if (name == "negative") return 0;
        if (name == "positive") return 1;
    }
    return -1;
}

}  // namespace

InputActionAsset::InputActionAsset(InputSystem& system, std::string_view jsonText) : system_(system) {
    // Loading comes before registering: if it throws, the destructor does not run, and the system
    // must not be left holding a pointer to an asset that was never completed.
    Load(jsonText);
    system_.Register(this);
}

InputActionAsset::~InputActionAsset() {
    *alive_ = false;
    system_.Unregister(this);
}

void InputActionAsset::Load(std::string_view jsonText) {
    Json root;
    try {
        root = Json::parse(jsonText);
    } catch (const Json::parse_error& error) {
        throw InputActionError(std::string("Input action asset is not valid JSON: ") + error.what());
    }
    if (!root.is_object()) throw InputActionError("Input action asset must be a JSON object");
    // Read first because nearly all later error texts quote the name.
    name_ = Text(root, "name", "Input action asset");
    const std::string assetWhere = "Input action asset '" + name_ + "'";

    for (const Json& mapJson : List(root, "maps", assetWhere)) {
        if (!mapJson.is_object()) throw InputActionError(assetWhere + ": every map must be an object");
        const std::string mapName = Text(mapJson, "name", assetWhere);
        const std::string mapWhere = assetWhere + ", map '" + mapName + "'";
        if (mapName.empty()) throw InputActionError(assetWhere + ": a map has no name");
        // The lookup also compares ids, so a name equal to an earlier map's id is refused as well.
        if (FindActionMap(mapName)) throw InputActionError(mapWhere + ": the name is used twice");
        auto map = std::make_unique<InputActionMap>(*this, mapName, Text(mapJson, "id", mapWhere));

        for (const Json& actionJson : List(mapJson, "actions", mapWhere)) {
            if (!actionJson.is_object())
                throw InputActionError(mapWhere + ": every action must be an object");
            InputActionDefinition definition;
            definition.name = Text(actionJson, "name", mapWhere);
            const std::string where = mapWhere + ", action '" + definition.name + "'";
            if (definition.name.empty()) throw InputActionError(mapWhere + ": an action has no name");
            if (map->FindAction(definition.name)) throw InputActionError(where + ": the name is used twice");
            definition.id = Text(actionJson, "id", where);
            definition.type = ParseType(Text(actionJson, "type", where), where);
            definition.expectedControlType = Text(actionJson, "expectedControlType", where);
            std::string whyNot;
            definition.processors =
                Checked(ParseProcessors(Text(actionJson, "processors", where), whyNot), where, whyNot);
            definition.interactions =
                Checked(ParseInteractions(Text(actionJson, "interactions", where), whyNot), where, whyNot);
            definition.initialStateCheck = Flag(actionJson, "initialStateCheck", where);
            map->AddAction(std::move(definition));
        }

        // Index of the composite that following parts belong to, or -1 when none is open. With a
        // composite at 4 and parts at 5 to 8, each part gets compositeIndex 4; a plain binding at
        // 9 closes it, and a part at 10 would be refused. This keeps parts directly behind their
        // composite, which the readers in InputAction depend on.
        int openComposite = -1;
        for (const Json& bindingJson : List(mapJson, "bindings", mapWhere)) {
            if (!bindingJson.is_object())
                throw InputActionError(mapWhere + ": every binding must be an object");
            InputBinding binding;
            binding.path = Text(bindingJson, "path", mapWhere);
            const std::string where = mapWhere + ", binding '" + binding.path + "'";
            binding.name = Text(bindingJson, "name", where);
            binding.id = Text(bindingJson, "id", where);
            binding.interactions = Text(bindingJson, "interactions", where);
            binding.processors = Text(bindingJson, "processors", where);
            binding.groups = Text(bindingJson, "groups", where);
            binding.action = Text(bindingJson, "action", where);
            binding.isComposite = Flag(bindingJson, "isComposite", where);
            binding.isPartOfComposite = Flag(bindingJson, "isPartOfComposite", where);
            binding.groupList = SplitGroups(binding.groups);

            // Looked up in this map only; a binding cannot refer to an action of another map.
            InputAction* action = map->FindAction(binding.action);
            if (!action) {
                throw InputActionError(where + ": refers to the missing action '" + binding.action + "'");
            }
            if (!binding.interactions.empty()) {
                // Refused rather than ignored, because InputAction runs only the interactions of
                // its own definition.
                throw InputActionError(where + ": interactions belong on the action, not on a binding");
            }
            if (binding.isComposite && binding.isPartOfComposite) {
                throw InputActionError(where + ": a binding cannot be a composite and a part at once");
            }
            std::string whyNot;
            binding.processorList = Checked(ParseProcessors(binding.processors, whyNot), where, whyNot);
            if (binding.isComposite) {
                ResolveComposite(binding, where);
            } else {
                // A valid path may still come back without controls where the platform lacks such
                // devices; it loads normally and is skipped when read.
                binding.control = Checked(ResolveControlPath(binding.path, whyNot), where, whyNot);
            }
            if (binding.isPartOfComposite) {
                if (openComposite < 0 || map->Bindings()[openComposite].action != binding.action) {
                    throw InputActionError(where +
                                           ": a composite part must follow its composite of the same action");
                }
                binding.compositeIndex = openComposite;
                // The part's name is checked against the kind of its own composite, so "up" is
                // accepted under a 2DVector but not under a 1DAxis.
                binding.part = PartIndex(map->Bindings()[openComposite].composite, binding.name);
                if (binding.part < 0)
                    throw InputActionError(where + ": the composite has no part '" + binding.name + "'");
            }
            const size_t index = map->AddBinding(std::move(binding));
            // `binding` has been moved from, so everything below reads the stored copy. The
            // reference is good only until the next AddBinding, which may move the list.
            const InputBinding& added = map->Bindings()[index];
            if (added.isComposite) {
                openComposite = static_cast<int>(index);
            } else if (!added.isPartOfComposite) {
                openComposite = -1;
            }
            // Parts are read through their composite, not as bindings of their own.
            if (!added.isPartOfComposite) action->AddBinding(index);
        }
        // Waits until the map's bindings are all in, because an action without a fixed control
        // type takes its value shape from them.
        for (const auto& action : map->Actions()) action->FinishLoading();
        // Only a finished map joins the list, so the duplicate check above compares a name with
        // earlier maps and not with itself.
        maps_.push_back(std::move(map));
    }

    for (const Json& schemeJson : List(root, "controlSchemes", assetWhere)) {
        if (!schemeJson.is_object())
            throw InputActionError(assetWhere + ": every control scheme must be an object");
        InputControlScheme scheme;
        scheme.name = Text(schemeJson, "name", assetWhere);
        const std::string where = assetWhere + ", control scheme '" + scheme.name + "'";
        scheme.bindingGroup = Text(schemeJson, "bindingGroup", where);
        // A scheme without a group of its own selects the bindings whose group carries the
        // scheme's name.
        if (scheme.bindingGroup.empty()) scheme.bindingGroup = scheme.name;
        for (const Json& deviceJson : List(schemeJson, "devices", where)) {
            if (!deviceJson.is_object()) throw InputActionError(where + ": every device must be an object");
            scheme.devices.push_back(InputControlScheme::DeviceRequirement{
                Text(deviceJson, "devicePath", where), Flag(deviceJson, "isOptional", where),
                Flag(deviceJson, "isOR", where)});
        }
        controlSchemes_.push_back(std::move(scheme));
    }
}

InputActionMap* InputActionAsset::FindActionMap(std::string_view nameOrId, bool throwIfNotFound) const {
    for (const auto& map : maps_) {
        // An empty id is skipped, so a map without one cannot be found by an empty text. Within a
        // map, name and id rank equally; between maps, the earlier one wins.
        if (map->Name() == nameOrId || (!map->Id().empty() && map->Id() == nameOrId)) return map.get();
    }
    if (throwIfNotFound) {
        throw InputActionError("Cannot find action map '" + std::string(nameOrId) + "' in '" + name_ + "'");
    }
    return nullptr;
}

// "Player/Jump" looks for "Jump" in the map "Player" only, with no fallback to other maps. A bare
// "Jump" takes the first map that has it, so a name used in several maps needs the prefix to be
// unambiguous.
InputAction* InputActionAsset::FindAction(std::string_view nameOrId, bool throwIfNotFound) const {
    if (const size_t slash = nameOrId.find('/'); slash != std::string_view::npos) {
        if (const InputActionMap* map = FindActionMap(nameOrId.substr(0, slash))) {
            // Everything after the first slash is the action's name, so "A/B/C" asks map "A" for
            // "B/C".
            if (InputAction* action = map->FindAction(nameOrId.substr(slash + 1))) return action;
        }
    } else {
        for (const auto& map : maps_) {
            if (InputAction* action = map->FindAction(nameOrId)) return action;
        }
    }
    if (throwIfNotFound) {
        throw InputActionError("Cannot find action '" + std::string(nameOrId) + "' in '" + name_ + "'");
    }
    return nullptr;
}

// Empty fields of the mask match anything, so a fully empty mask finds the very first binding. The
// result is a position in the found action's Bindings(), not in the map's list, and composite
// parts are not among them. `action` is written on both outcomes.
int InputActionAsset::FindBinding(const InputBinding& mask, InputAction*& action) const {
    const std::vector<std::string> maskGroups = SplitGroups(mask.groups);
    for (const auto& map : maps_) {
        for (const auto& candidate : map->Actions()) {
            const std::vector<const InputBinding*> bindings = candidate->Bindings();
            for (size_t i = 0; i < bindings.size(); ++i) {
                const InputBinding& binding = *bindings[i];
                if (!mask.path.empty() && mask.path != binding.path) continue;
                if (!mask.name.empty() && mask.name != binding.name) continue;
                // Compares the name only; unlike FindAction, an id does not match here.
                if (!mask.action.empty() && mask.action != candidate->Name()) continue;
                // One shared group is enough: a mask of "Keyboard;Gamepad" accepts a binding that
                // is only in "Gamepad".
                if (!maskGroups.empty() &&
                    std::none_of(maskGroups.begin(), maskGroups.end(),
                                 [&binding](const std::string& g) { return binding.InGroup(g); })) {
                    continue;
                }
                action = candidate.get();
                return static_cast<int>(i);
            }
        }
    }
    action = nullptr;
    return -1;
}

// Loading does not refuse repeated scheme names; the first one is found. The comparison is
// case-sensitive, and -1 means there is none.
int InputActionAsset::FindControlSchemeIndex(std::string_view name) const {
    for (size_t i = 0; i < controlSchemes_.size(); ++i) {
        if (controlSchemes_[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

bool InputActionAsset::Contains(const InputAction* action) const {
    for (const auto& map : maps_) {
        for (const auto& candidate : map->Actions()) {
            // Compares addresses without reading through `action`, so a pointer that belongs
            // elsewhere simply gives false.
            if (candidate.get() == action) return true;
        }
    }
    return false;
}

// The maps keep ownership; the pointers must not be deleted or kept beyond the asset's life.
std::vector<InputAction*> InputActionAsset::Actions() const {
    std::vector<InputAction*> actions;
    for (const auto& map : maps_) {
        for (const auto& action : map->Actions()) actions.push_back(action.get());
    }
    return actions;
}

// Lists composite parts as entries of their own, unlike InputAction::Bindings(), so positions in
// the two lists do not correspond.
std::vector<const InputBinding*> InputActionAsset::Bindings() const {
    std::vector<const InputBinding*> bindings;
    for (const auto& map : maps_) {
        for (const InputBinding& binding : map->Bindings()) bindings.push_back(&binding);
    }
    return bindings;
}

void InputActionAsset::Enable() {
    for (const auto& map : maps_) map->Enable();
}

void InputActionAsset::Disable() {
    for (const auto& map : maps_) map->Disable();
}

// Only fills `out`; no subscriber runs during the loop. Callbacks are queued in map order, then in
// action order within a map.
void InputActionAsset::Evaluate(const InputDevices& devices, double now,
                                std::vector<PendingInputCallback>& out) {
    for (const auto& map : maps_) {
        for (const auto& action : map->Actions()) action->Evaluate(devices, now, out);
    }
}

}  // namespace bm
