// Evaluation of one action per frame: the strongest binding wins, then the phase rules of its type
// or of its interactions decide the callbacks.
#include "engine/input/InputAction.h"

#include "engine/input/InputActionAsset.h"
#include "engine/input/InputActionMap.h"
#include "engine/input/InputSystem.h"

#include <algorithm>

namespace bm {

namespace {

// Turns the bindings of one action into a value per frame and queues the callbacks that follow
// from it. Read takes the strongest binding, going through ReadBinding for plain ones and
// ReadComposite for composites, and Evaluate compares the result with the press point and the
// previous value. Depending on whether the action has interactions, one of two evaluators then
// moves phase_ and calls Emit, which queues a callback without running subscribers; Raise delivers
// it later. Loading must finish first, since FinishLoading settles whether the value is a vector
// or a scalar.
bool IsVectorControlType(const std::string& type) {
    return type == "Vector2" || type == "Stick" || type == "Dpad" || type == "Delta";
}

bool IsVectorSource(ControlSource source) {
    switch (source) {
        case ControlSource::MouseDelta:
        case ControlSource::MouseScroll:
        case ControlSource::MousePosition:
        case ControlSource::GamepadLeftStick:
        case ControlSource::GamepadRightStick:
        case ControlSource::GamepadDpad:
        case ControlSource::TouchDelta:
        case ControlSource::TouchPosition:
            return true;
        default:
            return false;
    }
}

}  // namespace

InputAction::InputAction(InputActionMap& map, InputActionDefinition definition)
    : map_(map), definition_(std::move(definition)) {
    // Only the first interaction that gives a press point counts; later ones do not change the
    // action's own press and release level.
    for (const InputInteraction& interaction : definition_.interactions) {
        if (interaction.hasPressPoint) {
            pressPoint_ = interaction.pressPoint;
            break;
        }
    }
    // One state per interaction at the same index, which EvaluateInteractions relies on when it
    // pairs the two lists.
    interactionStates_.resize(definition_.interactions.size());
}

void InputAction::AddBinding(size_t bindingIndex) {
    // An index stays valid when the map's binding list grows during loading; a pointer into that
    // list might not.
    bindingIndices_.push_back(bindingIndex);
}

void InputAction::FinishLoading() {
    valueIsVector_ = IsVectorControlType(definition_.expectedControlType);
    // A named control type decides the shape by itself; only an empty one or "any" is worked out
    // from the bindings.
    if (!definition_.expectedControlType.empty() && definition_.expectedControlType != "any") return;
    for (const size_t index : bindingIndices_) {
        const InputBinding& binding = map_.Bindings()[index];
        if (binding.composite == CompositeKind::Vector2D) valueIsVector_ = true;
        if (binding.isComposite || binding.isPartOfComposite) continue;
        for (const ControlRef& control : binding.control.controls) {
            // The whole of "<Gamepad>/leftStick" makes the value a vector, while
            // "<Gamepad>/leftStick/up" names one direction and leaves it a scalar.
            if (IsVectorSource(control.source) && control.component == ControlComponent::Whole)
                valueIsVector_ = true;
        }
    }
    value_ = lastValue_ = Zero();
}

std::vector<const InputBinding*> InputAction::Bindings() const {
    std::vector<const InputBinding*> bindings;
    for (const size_t index : bindingIndices_) bindings.push_back(&map_.Bindings()[index]);
    return bindings;
}

// For a composite, `binding` must be an element of the map's own list, not a copy: it is located
// by address, and its parts are the entries that directly follow it.
std::string InputAction::BindingDisplayName(const InputBinding& binding, std::string_view group) const {
    if (!binding.isComposite) return binding.control.displayName;
    const std::vector<InputBinding>& bindings = map_.Bindings();
    // Prompts read the way the keys sit: up, left, down, right ("W/A/S/D"); negative, positive.
    const std::vector<int> order =
        binding.composite == CompositeKind::Vector2D ? std::vector<int>{0, 2, 1, 3} : std::vector<int>{0, 1};
    const auto self = std::find_if(bindings.begin(), bindings.end(),
                                   [&binding](const InputBinding& b) { return &b == &binding; });
    std::string text;
    for (const int part : order) {
        for (auto it = self + 1; it != bindings.end() && it->isPartOfComposite; ++it) {
            // A part is left out if the mask hides it or, when a group is given, if it is not in
            // that group. The first match per direction ends the search, so with both W and the up
            // arrow bound to "up" only the earlier one is shown.
            if (it->part != part || (group.empty() ? Masked(*it) : !it->InGroup(group))) continue;
            if (!text.empty()) text += "/";
            text += it->control.displayName;
            break;
        }
    }
    return text;
}

std::string InputAction::GetBindingDisplayString(std::string_view group) const {
    const std::vector<InputBinding>& bindings = map_.Bindings();
    for (const size_t index : bindingIndices_) {
        const InputBinding& binding = bindings[index];
        if (binding.isPartOfComposite) continue;
        if (!group.empty()) {
            bool inGroup = binding.InGroup(group);
            // A composite counts as in the group when it or at least one of its parts is, because
            // groups may be set on the parts alone.
            for (size_t part = index + 1;
                 binding.isComposite && part < bindings.size() && bindings[part].isPartOfComposite; ++part) {
                inGroup = inGroup || bindings[part].InGroup(group);
            }
            // Without a group, a composite is passed over when no part of it gives any text under
            // the current mask, and a plain binding when it is masked itself.
            if (!inGroup) continue;
        } else if (binding.isComposite ? BindingDisplayName(binding).empty() : Masked(binding)) {
            continue;
        }
        return BindingDisplayName(binding, group);
    }
    return {};
}

void InputAction::ResetState() {
    phase_ = InputActionPhase::Waiting;
    value_ = lastValue_ = Zero();
    device_ = kNoInputDevice;
    pressed_ = pressedThisFrame_ = releasedThisFrame_ = false;
    ignoreUntilReleased_ = false;
    std::fill(interactionStates_.begin(), interactionStates_.end(), InteractionState{});
    driver_ = -1;
}

void InputAction::Enable() {
    if (enabled_) return;
    enabled_ = true;
    // The generation changes on both enabling and disabling, so a callback queued earlier carries
    // a number that no longer matches Generation().
    ++generation_;
    ResetState();
    if (!definition_.initialStateCheck) {
        // Runs after ResetState, which clears this flag. A key already held at this moment reads
        // as zero in Evaluate until it has once been let go.
        ignoreUntilReleased_ = Read(map_.Asset().System().Devices()).value.Magnitude() > 0.0f;
    }
}

void InputAction::Disable() {
    if (!enabled_) return;
    const bool inProgress = phase_ == InputActionPhase::Started || phase_ == InputActionPhase::Performed;
    // Built before ResetState, which wipes the driver, value and device that the canceled callback
    // reports.
    const InputActionContext context(
        this, InputActionPhase::Canceled,
        driver_ >= 0 ? std::optional(definition_.interactions[driver_].kind) : std::nullopt,
        map_.Asset().System().Now(), startTime_, value_, device_);
    enabled_ = false;
    ++generation_;
    ResetState();
    // Raised at once rather than queued, and last, so a handler already sees the action disabled
    // and may enable it again without its state being wiped afterwards.
    if (inProgress) canceled.Invoke(context);
}

bool InputAction::Masked(const InputBinding& binding) const {
    const std::optional<std::string>& mask = map_.Asset().BindingMask();
    // With no mask set, nothing is masked.
    return mask && !binding.InGroup(*mask);
}

bool InputAction::ReadBinding(const InputDevices& devices, const InputBinding& binding,
                              ControlReading& reading) const {
    // A path may resolve to no controls at all on this platform; such a binding is skipped instead
    // of reading as zero.
    if (Masked(binding) || binding.control.controls.empty()) return false;
    const auto& allowed = map_.Asset().Devices();
    reading = ControlReading{};
    for (const ControlRef& control : binding.control.controls) {
        const ControlReading r = ReadControl(devices, control, allowed ? &*allowed : nullptr);
        // The first control with a device is taken even at zero, so an idle but present device
        // still gives a reading; later ones must be strictly stronger.
        if (r.device != kNoInputDevice &&
            (reading.device == kNoInputDevice || r.value.Magnitude() > reading.value.Magnitude())) {
            reading = r;
        }
    }
    if (reading.device == kNoInputDevice) return false;
    // Processors run on the chosen control only, after the comparison, so they do not affect which
    // control wins within the binding.
    reading.value = ApplyProcessors(binding.processorList, reading.value);
    return true;
}

bool InputAction::ReadComposite(const InputDevices& devices, size_t compositeIndex,
                                ControlReading& reading) const {
    const std::vector<InputBinding>& bindings = map_.Bindings();
    float parts[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool any = false;
    // Starts below zero so that the first readable part supplies the device even when it is at
    // rest.
    float strongest = -1.0f;
    for (size_t i = compositeIndex + 1; i < bindings.size() && bindings[i].isPartOfComposite; ++i) {
        ControlReading part;
        if (!ReadBinding(devices, bindings[i], part)) continue;
        any = true;
        const float magnitude = part.value.Magnitude();
        // Several bindings may feed the same part; the strongest counts and they are not added up.
        // Parts hold magnitudes, and the subtraction below gives the sign.
        parts[bindings[i].part] = std::max(parts[bindings[i].part], magnitude);
        if (magnitude > strongest) {
            strongest = magnitude;
            reading.device = part.device;
        }
    }
    if (!any) return false;
    const InputBinding& composite = bindings[compositeIndex];
    if (composite.composite == CompositeKind::Vector2D) {
        // Slots are up 0, down 1, left 2, right 3, as PartIndex numbers them. Up and right fully
        // pressed give (1, 1), of length about 1.41, which normalizing turns into about (0.71,
        // 0.71); left and right together cancel out.
        float2 v(parts[3] - parts[2], parts[0] - parts[1]);
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        // Only vectors longer than 1 are shortened, so a half-pressed analog part keeps its
        // strength.
        if (composite.normalize && length > 1.0f) v /= length;
        reading.value = InputValue::Vector(v);
    } else {
        const float d = parts[1] - parts[0];
        // Each side is scaled by its own limit. With minValue -2 and maxValue 1, a fully pressed
        // negative part gives d = -1 and the value -1 * 2 = -2.
        reading.value = InputValue::Scalar(d > 0.0f ? d * composite.maxValue : d * -composite.minValue);
    }
    reading.value = ApplyProcessors(composite.processorList, reading.value);
    return true;
}

InputAction::Sample InputAction::Read(const InputDevices& devices) const {
    Sample best{Zero(), kNoInputDevice};
    bool any = false;
    for (const size_t index : bindingIndices_) {
        const InputBinding& binding = map_.Bindings()[index];
        if (binding.isPartOfComposite) continue;
        ControlReading reading;
        const bool read = binding.isComposite ? ReadComposite(devices, index, reading)
                                              : ReadBinding(devices, binding, reading);
        if (!read) continue;
        // Ties keep the earlier binding, so the map's order decides between equal controls.
        if (!any || reading.value.Magnitude() > best.value.Magnitude()) {
            best = Sample{reading.value, reading.device};
            any = true;
        }
    }
    // The last of up to three processor stages: a part's own, then its composite's, then the
    // action's. It also runs on the zero sample when no binding could be read.
    best.value = ApplyProcessors(definition_.processors, best.value);
    // Bindings of both shapes can compete, so the winner is given the action's own shape.
    best.value.isVector = valueIsVector_;
    return best;
}

void InputAction::Emit(std::vector<PendingInputCallback>& out, InputActionPhase phase, double now,
                       int interaction) {
    const std::optional<InputInteraction::Kind> kind =
        interaction >= 0 ? std::optional(definition_.interactions[interaction].kind) : std::nullopt;
    out.push_back(PendingInputCallback{
        this, generation_, InputActionContext(this, phase, kind, now, startTime_, value_, device_)});
    // Set at once although the callback waits in the queue, because the evaluators test the phase
    // again within the same frame. Canceled is only reported, never stored; the action goes back
    // to Waiting.
    phase_ = phase == InputActionPhase::Canceled ? InputActionPhase::Waiting : phase;
}

void InputAction::Evaluate(const InputDevices& devices, double now, std::vector<PendingInputCallback>& out) {
    // Cleared ahead of the enabled check, so both flags last for a single evaluation.
    pressedThisFrame_ = releasedThisFrame_ = false;
    if (!enabled_) return;
    Sample sample = Read(devices);
    float magnitude = sample.value.Magnitude();
    if (ignoreUntilReleased_) {
        if (magnitude > 0.0f) {
            // Device and value are both blanked, so the held control cannot press the action or
            // start an interaction.
            sample = Sample{Zero(), kNoInputDevice};
            magnitude = 0.0f;
        } else {
            ignoreUntilReleased_ = false;
        }
    }
    value_ = sample.value;
    device_ = sample.device;
    if (!pressed_ && magnitude >= pressPoint_) {
        pressed_ = pressedThisFrame_ = true;
    } else if (pressed_ && magnitude < pressPoint_ * InputInteraction::kReleaseFraction) {
        pressed_ = false;
        releasedThisFrame_ = true;
    }
    if (definition_.interactions.empty()) {
        EvaluateWithoutInteractions(magnitude, now, out);
    } else {
        EvaluateInteractions(magnitude, now, out);
    }
    // Must come after the evaluators, which compare value_ with lastValue_ to detect a change.
    lastValue_ = value_;
}

void InputAction::EvaluateWithoutInteractions(float magnitude, double now,
                                              std::vector<PendingInputCallback>& out) {
    switch (definition_.type) {
        case InputActionType::Value:
            if (magnitude > 0.0f) {
                if (phase_ == InputActionPhase::Waiting) {
                    // Set before Emit, since the start time goes into the context built there.
                    startTime_ = now;
                    Emit(out, InputActionPhase::Started, now);
                    Emit(out, InputActionPhase::Performed, now);
                } else if (value_ != lastValue_) {
                    Emit(out, InputActionPhase::Performed, now);
                }
            } else if (phase_ != InputActionPhase::Waiting) {
                Emit(out, InputActionPhase::Canceled, now);
            }
            break;
        case InputActionType::Button:
            if (phase_ == InputActionPhase::Waiting && magnitude > 0.0f) {
                startTime_ = now;
                Emit(out, InputActionPhase::Started, now);
            }
            // Not an else of the start above: a key going from 0 to 1 in one frame is started and
            // performed in that same frame.
            if (phase_ == InputActionPhase::Started) {
                if (pressed_) {
                    // A light pull below the press point stays Started, and is canceled only if it
                    // returns to zero without having pressed.
                    Emit(out, InputActionPhase::Performed, now);
                } else if (magnitude == 0.0f) {
                    Emit(out, InputActionPhase::Canceled, now);
                }
            } else if (phase_ == InputActionPhase::Performed && releasedThisFrame_) {
                Emit(out, InputActionPhase::Canceled, now);
            }
            break;
        case InputActionType::PassThrough:
            if (value_ != lastValue_) {
                startTime_ = now;
                Emit(out, InputActionPhase::Performed, now);
                // Returning to zero is reported as Performed too, not as Canceled; only the phase
                // goes back to Waiting.
                if (magnitude == 0.0f) phase_ = InputActionPhase::Waiting;
            }
            break;
    }
}

// The interactions run side by side in map order. The first to start starts the action; the
// first to perform completes it and resets the others; when the one in charge cancels, another
// still in progress takes over, and only when none is left is the action canceled.
void InputAction::EvaluateInteractions(float magnitude, double now, std::vector<PendingInputCallback>& out) {
    const std::vector<InputInteraction>& interactions = definition_.interactions;
    std::vector<InteractionEvent> events(interactions.size());
    // Every interaction is stepped each frame whatever the phase, so that its timing keeps up even
    // when another is in charge.
    for (size_t i = 0; i < interactions.size(); ++i)
        events[i] = interactionStates_[i].Step(interactions[i], magnitude, now);
    const auto first = [&events](InteractionEvent wanted) {
        const auto it = std::find(events.begin(), events.end(), wanted);
        return it == events.end() ? -1 : static_cast<int>(it - events.begin());
    };

    if (phase_ == InputActionPhase::Waiting) {
        int starter = first(InteractionEvent::Started);
        // An interaction may perform without a separate start event; the action is then still
        // reported as started first, and performed just below.
        if (starter < 0) starter = first(InteractionEvent::Performed);
        if (starter < 0) return;
        driver_ = starter;
        startTime_ = now;
        Emit(out, InputActionPhase::Started, now, driver_);
    }

    if (phase_ == InputActionPhase::Started) {
        if (const int performer = first(InteractionEvent::Performed); performer >= 0) {
            driver_ = performer;
            Emit(out, InputActionPhase::Performed, now, driver_);
            for (size_t i = 0; i < interactions.size(); ++i) {
                if (static_cast<int>(i) != performer) interactionStates_[i].Reset(interactions[i], magnitude);
            }
            // A tap is over once performed; a hold stays performed until released.
            if (!interactionStates_[performer].Held()) phase_ = InputActionPhase::Waiting;
            return;
        }
        // Cancels of interactions other than the one in charge do not affect the action.
        if (events[driver_] != InteractionEvent::Canceled) return;
        for (size_t i = 0; i < interactions.size(); ++i) {
            if (interactionStates_[i].InProgress()) {
                driver_ = static_cast<int>(i);
                return;
            }
        }
        Emit(out, InputActionPhase::Canceled, now, driver_);
        return;
    }

    // After performing, only the interaction that performed can end the action.
    if (phase_ == InputActionPhase::Performed && events[driver_] == InteractionEvent::Canceled) {
        Emit(out, InputActionPhase::Canceled, now, driver_);
    }
}

// Routes by the phase stored in the context, not by phase_, which may have moved on since the
// callback was queued.
void InputAction::Raise(const InputActionContext& context) {
    switch (context.Phase()) {
        case InputActionPhase::Started:
            started.Invoke(context);
            break;
        case InputActionPhase::Performed:
            performed.Invoke(context);
            break;
        case InputActionPhase::Canceled:
            canceled.Invoke(context);
            break;
        default:
            break;
    }
}

}  // namespace bm
