#include "components/QtTrayBackend.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace kavro {

QtTrayBackend::QtTrayBackend() = default;

QSystemTrayIcon& QtTrayBackend::icon() {
    if (m_icon) return *m_icon;
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setContextMenu(m_menu);
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         Mouse m = Mouse::Other;
                         switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 m = Mouse::LeftUp;
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 m = Mouse::LeftDoubleClick;
                                 break;
                             case QSystemTrayIcon::Context:
                                 m = Mouse::RightUp;
                                 break;
                             default:
                                 break;
                         }
                         raise(m, QCursor::pos());
                     });
    return *m_icon;
}

// Defaulted here because unique_ptr's deleter needs the complete QSystemTrayIcon, which the header
// only declares.
QtTrayBackend::~QtTrayBackend() = default;

bool QtTrayBackend::add(const QIcon& icon, const QString& toolTip) {
    this->icon().setIcon(icon);
    m_icon->setToolTip(toolTip);
    m_icon->show();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTrayBackend::modify(const QIcon& icon, const QString& toolTip) {
    this->icon().setIcon(icon);
    m_icon->setToolTip(toolTip);
    return true;
}

bool QtTrayBackend::remove() {
    if (m_icon) m_icon->hide();
    return true;
}

QPoint QtTrayBackend::cursorPos() const { return QCursor::pos(); }

void QtTrayBackend::setMenu(QMenu* menu) {
    m_menu = menu;
    if (m_icon) m_icon->setContextMenu(menu);
}

bool QtTrayBackend::showsMenu() const { return m_menu && !activationOnly(); }

bool QtTrayBackend::activationOnly() const {
    const QByteArray mode = qgetenv("KAVRO_TRAY_MODE").trimmed().toLower();
    if (mode == "sni") return true;
    if (mode == "xembed") return false;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return true;
    return m_icon && m_icon->isVisible() && m_icon->geometry().isEmpty();
}

}  // namespace kavro
