#pragma once

#include <QStringList>

#include "components/TrayBackend.h"

namespace kavro::test {

// A notification area that records what is asked of it and lets a test raise mouse actions.
class FakeTrayBackend final : public TrayBackend {
  public:
    bool add(const QIcon&, const QString& toolTip) override;
    bool modify(const QIcon&, const QString& toolTip) override;
    bool remove() override;
    QPoint cursorPos() const override { return cursor; }
    bool activationOnly() const override { return activation; }

    void mouse(Mouse m, QPoint p) const { raise(m, p); }

    bool shown = false;
    QString toolTip;
    QStringList calls;  // "add", "modify", "remove" in order
    QPoint cursor{100, 200};
    bool activation = false;
    bool succeed = true;
};

}  // namespace kavro::test
