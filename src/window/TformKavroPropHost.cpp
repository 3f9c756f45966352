// The main window as the Properties dialog sees it.
#include "components/MessageBoxes.h"
#include "prop/TformProp.h"
#include "window/IndexRunner.h"
#include "window/TformKavro.h"
#include "window/TrayBinding.h"

namespace kavro {

class TformKavro::PropFace final : public PropHost {
  public:
    explicit PropFace(TformKavro& form) : m_form(form) {}

    AppSettings& appSettings() override { return m_form.settings(); }
    QString iniPath() const override { return m_form.iniPath(); }
    MessageBoxes& boxes() override { return m_form.boxes(); }
    void restoreMainWindow() override {
        // The window may be hidden in the tray or minimised; the build's status box must be
        // seen.
        m_form.showRestored();
        m_form.raise();
        m_form.activateWindow();
        m_form.m_tray->setIconShown(false);
    }
    QRect statusBoxArea() const override { return m_form.m_indexRunner->statusBoxArea(); }
    void rebuildIndex() override { m_form.m_indexRunner->RebuildIndex(); }
    void exitProgram() override { m_form.requestExit(); }
    void clearPropFromTray() override { m_form.clearPropFromTray(); }
    QFont mainFont() const override { return m_form.font(); }
    void setMainFont(const QFont& font) override { m_form.setFont(font); }
    QFont chooseFont(const QFont& current, QWidget* parent) override {
        return TformProp::showFontDialog(current, parent);
    }

  private:
    TformKavro& m_form;
};

std::unique_ptr<PropHost> TformKavro::makePropHost() { return std::make_unique<PropFace>(*this); }

}  // namespace kavro
