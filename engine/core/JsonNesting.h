// A pre-parse check of how deeply JSON text nests, so that text from outside (request bodies,
// service answers, stored records) is refused before any recursive parse, copy or dump of it.
#pragma once

#include <cstddef>
#include <string_view>

namespace bm {

// Nesting accepted from outside: well above anything the game writes, far below a stack's worth.
inline constexpr size_t kMaxJsonNesting = 64;

// False when an array or object opens deeper than `maxDepth` levels (brackets inside strings do
// not count). Says nothing else about the text: malformed JSON is the parser's to refuse.
bool IsJsonNestingWithin(std::string_view text, size_t maxDepth = kMaxJsonNesting);

}  // namespace bm
