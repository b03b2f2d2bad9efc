// Checks on text that other players see (player names): well-formed UTF-8 without characters that
// are invisible or reorder what is shown, so one name cannot pass for another.
#pragma once

#include <string_view>

namespace bm::services {

// False for malformed UTF-8 and for control characters (C0, DEL, C1), bidirectional marks,
// embeddings, overrides and isolates, zero-width and other invisible format characters, fillers
// and variation selectors.
bool IsDisplaySafeText(std::string_view text);

}  // namespace bm::services
