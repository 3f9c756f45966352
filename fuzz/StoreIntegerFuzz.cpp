// Stored integer texts: decoding never crashes, and what it accepts re-encodes to a text that
// decodes to the same value.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "settings/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    int32_t value = 0;
    if (kavro::decodeStoredInteger(text, value)) {
        int32_t again = 0;
        if (!kavro::decodeStoredInteger(QString::number(value), again) || again != value)
            __builtin_trap();
    }
    return 0;
}
