#include "window/AppInfo.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStyleFactory>

#include "posix/UniqueFd.h"

namespace kavro {

namespace {
const QString kDesignedFace = QStringLiteral("MS Sans Serif");
}

void applyApplicationLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The windows are laid out for a narrow 8-point sans face. Faces with the metrics of Arial
    // come closest and keep every caption inside its control; the system's sans is the last
    // resort.
    const QString sans = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont::insertSubstitutions(kDesignedFace,
                               {QString::fromLatin1(kCaptionFace), QStringLiteral("Arimo"),
                                QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"), sans});
    const QString face = captionFaceInUse();
    if (face != QLatin1String(kCaptionFace))
        qWarning(
            "kavro: %s is not installed; the windows are drawn with %s and some captions may "
            "be cut (the Debian package %s brings it)",
            kCaptionFace, qUtf8Printable(face), kCaptionFacePackage);
}

QString captionFaceInUse() { return QFontInfo(QFont(kDesignedFace, 8)).family(); }

void provideRuntimeDirectory() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    // The folder Qt itself would fall back to.
    const uid_t uid = ::geteuid();
    const passwd* pw = ::getpwuid(uid);
    const QByteArray user = pw ? QByteArray(pw->pw_name) : QByteArray::number(uid);
    const QByteArray dir = QFile::encodeName(QDir::tempPath()) + "/runtime-" + user;
    ::mkdir(dir.constData(), 0700);  // an existing one is checked like a new one
    const UniqueFd fd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return;
    struct stat st {};
    const bool ours = ::fstat(fd.get(), &st) == 0 && st.st_uid == uid &&
                      ((st.st_mode & 07777) == 0700 || ::fchmod(fd.get(), 0700) == 0);
    if (ours) qputenv("XDG_RUNTIME_DIR", dir);
}

}  // namespace kavro
