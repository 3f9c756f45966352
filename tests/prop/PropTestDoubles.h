#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "components/MessageBoxes.h"
#include "prop/TformProp.h"
#include "settings/AppSettings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kavro::proptest {

// The dialog's controls, found by their object names.
struct PropControls {
    explicit PropControls(const TformProp& dialog);

    QListWidget* listAvail;
    QListWidget* listSelected;
    QCheckBox* chkCloseForm;
    QCheckBox* chkStayInTray;
    QCheckBox* chkFullSearch;
    QCheckBox* chkUseExplorer;
    QLabel* Label6;
    QLineEdit* txtFileManager;
    QLineEdit* txtDataPath;
    QPushButton* butSave;
    QPushButton* butCancel;
    QCheckBox* chkStartInTray;
    QPushButton* Button1;
    QCheckBox* chkStartSmall;
};

// Message boxes answered from a script; every box and error report is recorded.
class ScriptedBoxes final : public MessageBoxes {
  public:
    struct Shown {
        Kind kind;
        Buttons buttons;
        QString text;
    };

    Answer show(Kind kind, Buttons buttons, const QString& text) override;
    void reportError(const QString& text) override { errors << text; }

    void answer(Answer a) { m_answers << a; }

    QList<Shown> shown;
    QStringList errors;

  private:
    QList<Answer> m_answers;
};

// The main window as the dialog sees it; host calls are logged in order.
class FakePropHost final : public PropHost {
  public:
    AppSettings& appSettings() override { return settings; }
    QString iniPath() const override { return ini; }
    MessageBoxes& boxes() override { return scripted; }
    void restoreMainWindow() override { log << QStringLiteral("restore"); }
    QRect statusBoxArea() const override { return statusBox; }
    void rebuildIndex() override;
    void exitProgram() override { log << QStringLiteral("exit"); }
    void clearPropFromTray() override {
        log << QStringLiteral("clearPropFromTray");
        propFromTray = false;
    }
    QFont mainFont() const override { return font; }
    void setMainFont(const QFont& f) override {
        log << QStringLiteral("setMainFont");
        font = f;
    }
    QFont chooseFont(const QFont& current, QWidget*) override {
        log << QStringLiteral("chooseFont");
        return chosen ? chosen(current) : current;
    }

    AppSettings settings;
    QString ini;
    ScriptedBoxes scripted;
    QFont font;
    bool propFromTray = true;
    QStringList log;
    // What the font dialog returns for the font it was given (unset: the font unchanged).
    std::function<QFont(const QFont&)> chosen;
    // Drive letters the rebuild finds missing and removes from Drives.
    QString missingDrives;
    // The settings as the rebuild saw them.
    AppSettings atRebuild;
    QRect statusBox{303, 279, 257, 73};
    // The dialog's frame as the rebuild saw it, when the test names the dialog.
    const QWidget* dialog = nullptr;
    QRect dialogAtRebuild;
};

}  // namespace kavro::proptest
