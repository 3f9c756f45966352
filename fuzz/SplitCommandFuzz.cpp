// Configured file-manager commands: splitting never crashes and never yields an empty word from
// text without quotes.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "platform/Launcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList words = kavro::splitCommand(text);
    if (!text.contains(u'"')) {
        for (const QString& w : words)
            if (w.isEmpty()) __builtin_trap();
    }
    return 0;
}
