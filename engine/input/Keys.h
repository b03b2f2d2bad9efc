// Keyboard keys by scancode: the physical position on a US layout, numbered as USB HID usages (the
// numbering SDL's scancodes use too), with the control names action maps give them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bm {

using Key = uint16_t;

namespace Keys {
inline constexpr Key kCount = 512;
inline constexpr Key A = 4;
inline constexpr Key Z = 29;
inline constexpr Key Digit1 = 30;
inline constexpr Key Digit0 = 39;
inline constexpr Key Enter = 40;
inline constexpr Key Escape = 41;
inline constexpr Key Backspace = 42;
inline constexpr Key Tab = 43;
inline constexpr Key Space = 44;
inline constexpr Key F1 = 58;
inline constexpr Key F12 = 69;
inline constexpr Key RightArrow = 79;
inline constexpr Key LeftArrow = 80;
inline constexpr Key DownArrow = 81;
inline constexpr Key UpArrow = 82;
inline constexpr Key NumpadEnter = 88;
inline constexpr Key LeftCtrl = 224;
inline constexpr Key LeftShift = 225;
inline constexpr Key LeftAlt = 226;
inline constexpr Key RightCtrl = 228;
inline constexpr Key RightShift = 229;
inline constexpr Key RightAlt = 230;

// The letter key for 'a'..'z'.
constexpr Key Letter(char letter) {
    return static_cast<Key>(A + (letter - 'a'));
}
}  // namespace Keys

// "w", "space", "leftShift", "upArrow", "f8", "1" and so on; empty for a name no key has.
std::optional<Key> FindKeyByControlName(std::string_view controlName);
// "W", "Space", "Left Shift", "Up Arrow"; the control name for keys without a nicer one.
std::string KeyDisplayName(Key key);

}  // namespace bm
