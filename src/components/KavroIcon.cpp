#include "components/KavroIcon.h"

#include <QFile>

// The resource lives in a static library: register it explicitly so that the linker keeps it.
static void initKavroIcons() {
#ifdef KAVRO_HAVE_ICONS
    Q_INIT_RESOURCE(kavro_icons);
#endif
}

namespace kavro {

QIcon kavroIcon() {
    initKavroIcons();
    QIcon icon;
    for (const char* size : {"16", "32", "48"}) {
        const QString file = QStringLiteral(":/kavro/kavro-%1.png").arg(QLatin1String(size));
        if (QFile::exists(file)) icon.addFile(file);
    }
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("folder"));
    return icon;
}

}  // namespace kavro
