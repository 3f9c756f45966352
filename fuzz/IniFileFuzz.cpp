// The front program's settings reader against the settings store on arbitrary file bytes: what
// the reader is sure of must be what the store reads; anything else it must decline.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "IniDifferential.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static unsigned long run = 0;
    // A new name each time: QSettings keeps what it read of a file by name.
    const QString path = dir.filePath(QStringLiteral("f%1.ini").arg(run++));
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) __builtin_trap();
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    const std::string differs = kavro::ini_check::disagreement(bytes, path);
    QFile::remove(path);
    if (!differs.empty()) {
        std::fprintf(stderr, "reader and store differ: %s\n", differs.c_str());
        __builtin_trap();
    }
    return 0;
}
