#include "window/LowerCaseValidator.h"

#include <algorithm>

#include "platform/PathCodec.h"

namespace kavro {

QValidator::State LowerCaseValidator::validate(QString& input, int& pos) const {
    const QString lower = loweredText(input);
    if (lower != input) {
        // The lower-case form of a character may take a different number of UTF-16 units; keep
        // the cursor behind the same characters by lowering the part in front of it separately.
        const int before = loweredText(input.left(pos)).size();
        input = lower;
        pos = std::min(before, int(input.size()));
    }
    return Acceptable;
}

}  // namespace kavro
