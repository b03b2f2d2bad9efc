// Control names and display names of keyboard keys.
#include "engine/input/Keys.h"

#include <array>

namespace bm {

namespace {

// Translates control names to key codes and key codes to display names. Letters, digits and
// function keys are worked out by arithmetic on their code ranges, and the other keys come from
// one constant table that both directions scan from the front. A new key outside those ranges
// therefore needs just one table row to be known both ways. There is no mutable state, so the two
// lookups can be called in any order.
struct NamedKey {
    std::string_view controlName;
    std::string_view displayName;
    Key key;
};

// The first matching row wins, so control names and codes must each stay unique. Keys that have no
// constant in Keys are given by their number.
constexpr std::array kNamedKeys = {
    NamedKey{"enter", "Enter", Keys::Enter},
    NamedKey{"escape", "Esc", Keys::Escape},
    NamedKey{"backspace", "Backspace", Keys::Backspace},
    NamedKey{"tab", "Tab", Keys::Tab},
    NamedKey{"space", "Space", Keys::Space},
    NamedKey{"minus", "-", 45},
    NamedKey{"equals", "=", 46},
    NamedKey{"leftBracket", "[", 47},
    NamedKey{"rightBracket", "]", 48},
    NamedKey{"backslash", "\\", 49},
    NamedKey{"semicolon", ";", 51},
    NamedKey{"quote", "'", 52},
    NamedKey{"backquote", "`", 53},
    NamedKey{"comma", ",", 54},
    NamedKey{"period", ".", 55},
    NamedKey{"slash", "/", 56},
    NamedKey{"capsLock", "Caps Lock", 57},
    NamedKey{"insert", "Insert", 73},
    NamedKey{"home", "Home", 74},
    NamedKey{"pageUp", "Page Up", 75},
    NamedKey{"delete", "Delete", 76},
    NamedKey{"end", "End", 77},
    NamedKey{"pageDown", "Page Down", 78},
    NamedKey{"rightArrow", "Right Arrow", Keys::RightArrow},
    NamedKey{"leftArrow", "Left Arrow", Keys::LeftArrow},
    NamedKey{"downArrow", "Down Arrow", Keys::DownArrow},
    NamedKey{"upArrow", "Up Arrow", Keys::UpArrow},
    NamedKey{"numpadEnter", "Numpad Enter", Keys::NumpadEnter},
    NamedKey{"leftCtrl", "Left Ctrl", Keys::LeftCtrl},
    NamedKey{"leftShift", "Left Shift", Keys::LeftShift},
    NamedKey{"leftAlt", "Left Alt", Keys::LeftAlt},
    NamedKey{"leftMeta", "Left System", 227},
    NamedKey{"rightCtrl", "Right Ctrl", Keys::RightCtrl},
    NamedKey{"rightShift", "Right Shift", Keys::RightShift},
    NamedKey{"rightAlt", "Right Alt", Keys::RightAlt},
    NamedKey{"rightMeta", "Right System", 231},
};

}  // namespace

std::optional<Key> FindKeyByControlName(std::string_view controlName) {
    if (controlName.size() == 1) {
        const char c = controlName[0];
        // Only lower case counts: "W" matches neither this range nor a table row and ends as
        // nullopt.
        if (c >= 'a' && c <= 'z') return Keys::Letter(c);
        // The codes run 1 to 9 and then 0 (30 to 38, then 39), so zero cannot share the arithmetic
        // below. '7' gives 30 + 6 = 36.
        if (c == '0') return Keys::Digit0;
        if (c >= '1' && c <= '9') return static_cast<Key>(Keys::Digit1 + (c - '1'));
    }
    // "f" alone was already returned as the letter. No table name of two or three characters
    // starts with f, so this branch can answer for good without reaching the table.
    if ((controlName.size() == 2 || controlName.size() == 3) && controlName[0] == 'f') {
        int number = 0;
        for (const char c : controlName.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        // "f8" gives 58 + 8 - 1 = 65, while "f0" and "f13" fall outside the range and name no key.
        if (number >= 1 && number <= 12) return static_cast<Key>(Keys::F1 + number - 1);
        return std::nullopt;
    }
    for (const NamedKey& named : kNamedKeys) {
        if (named.controlName == controlName) return named.key;
    }
    return std::nullopt;
}

std::string KeyDisplayName(Key key) {
    // Reverses Keys::Letter, but in upper case: 26 is 22 past A and gives "W".
    if (key >= Keys::A && key <= Keys::Z) return std::string(1, static_cast<char>('A' + (key - Keys::A)));
    if (key == Keys::Digit0) return "0";
    // Stops short of Digit0, whose code follows that of 9 and would otherwise come out as the
    // character after '9'.
    if (key >= Keys::Digit1 && key < Keys::Digit0)
        return std::string(1, static_cast<char>('1' + (key - Keys::Digit1)));
    if (key >= Keys::F1 && key <= Keys::F12) return "F" + std::to_string(key - Keys::F1 + 1);
    for (const NamedKey& named : kNamedKeys) {
        if (named.key == key) return std::string(named.displayName);
    }
    // Codes outside the ranges and the table show their number, so 100 reads "Key 100".
    return "Key " + std::to_string(key);
}

}  // namespace bm
