// Arbitrary mount tables: parsing never crashes, never assigns A or B, never gives a letter twice.
#include <QSet>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "platform/DriveTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    kavro::DriveTable table = kavro::DriveTable::fromMountInfo(text);
    QSet<QChar> seen;
    for (const kavro::DriveEntry& e : table.entries()) {
        if (e.letter == u'A' || e.letter == u'B' || e.letter < u'A' || e.letter > u'Z')
            __builtin_trap();
        if (seen.contains(e.letter)) __builtin_trap();
        seen.insert(e.letter);
    }
    table.mergeMountInfo(text);
    return 0;
}
