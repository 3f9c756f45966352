/*
 * Lets the Properties dialog reach the main window through the PropHost interface alone, so the
 * dialog's code needs no knowledge of TformKavro.
 */
#pragma once

#include "prop/TformProp.h"

namespace kavro {

class TformKavro;

// The main window as the Properties dialog sees it.
class MainPropHost final : public PropHost {
  public:
    explicit MainPropHost(TformKavro& form) : m_form(form) {}

    AppSettings& appSettings() override;
    QString iniPath() const override;
    MessageBoxes& boxes() override;
    void restoreMainWindow() override;
    QRect statusBoxArea() const override;
    void rebuildIndex() override;
    void exitProgram() override;
    void clearPropFromTray() override;
    QFont mainFont() const override;
    void setMainFont(const QFont& font) override;
    QFont chooseFont(const QFont& current, QWidget* parent) override;

  private:
    // Held by reference and not owned: the window must outlive this object.
    TformKavro& m_form;
};

}  // namespace kavro
