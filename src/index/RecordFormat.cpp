#include "RecordFormat.h"

#include <cerrno>

#include "IndexError.h"

namespace kavro {

void checkIndexSize(int64_t position, std::size_t recordBytes, int64_t limit) {
    if (position < 0 || position + static_cast<int64_t>(recordBytes) > limit)
        throw IndexError(EFBIG, "Index file too large: it must stay below 2 GiB");
}

}  // namespace kavro
