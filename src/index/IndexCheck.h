#pragma once

#include <cstddef>
#include <optional>

#include "IndexView.h"

namespace kavro {

// Where the index stops being one that a build can write, or none when it is whole. A build
// writes whole records, back to back up to the last byte, in depth-first pre-order:
// - every record fits in the file, and ends below 2^31 bytes; its two length bytes hold the
//   same n, 1 to 255;
// - a drive root (parent -1) is named "<letter>:\", the letter A to Z in either case;
// - every other record's parent is its drive's root or a record on the chain from that root to
//   the record just before it (its parent folder comes first, its earlier siblings' sub-folders
//   in between);
// - no name holds a NUL or a '/', which no folder name can.
// One pass over the record heads and names; the chain is as deep as the deepest folder.
std::optional<std::size_t> firstDamage(const IndexView& index);

}  // namespace kavro
