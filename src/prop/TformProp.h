#pragma once

#include <QDialog>
#include <QFont>
#include <QPoint>
#include <QRect>

class QListWidget;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kavro {

struct AppSettings;
class DriveTable;
class MessageBoxes;

// What the Properties dialog needs from the main window.
class PropHost {
  public:
    virtual ~PropHost() = default;
    virtual AppSettings& appSettings() = 0;
    virtual QString iniPath() const = 0;  // settings file for SettingsStore
    virtual MessageBoxes& boxes() = 0;
    virtual void restoreMainWindow() = 0;  // before a rebuild, so the status box shows
    // Where the rebuild's status box stands on the screen (global coordinates); the dialog keeps
    // clear of it while the rebuild runs.
    virtual QRect statusBoxArea() const = 0;
    virtual void rebuildIndex() = 0;  // the window's RebuildIndex (status box)
    virtual void exitProgram() = 0;   // ExitRequested := true, TryClosingApp
    virtual void clearPropFromTray() = 0;
    virtual QFont mainFont() const = 0;
    virtual void setMainFont(const QFont& font) = 0;  // applied to the windows sharing MainFont
    // Shows the font dialog with the given font; returns the dialog's font (unchanged when
    // cancelled). Tests script it.
    virtual QFont chooseFont(const QFont& current, QWidget* parent) = 0;
};

// The Properties dialog. The constructor builds the controls and runs FormCreate, which fills
// them from host.appSettings() once; later openings show what the user left in them.
class TformProp final : public QDialog {
    Q_OBJECT
  public:
    TformProp(PropHost& host, const DriveTable& drives, QWidget* parent = nullptr);

    void FormCreate();
    bool MadeChange() const;
    void listAvailDblClick();
    void listSelectedDblClick();
    void chkUseExplorerClick();
    void chkStayInTrayClick();
    void chkStartInTrayClick();
    void Button1Click();
    // The font dialog for PropHost::chooseFont: only existing fonts, the given font when
    // cancelled.
    static QFont showFontDialog(const QFont& current, QWidget* parent);
    // Where a window whose frame is `frame` stands clear of `keep` inside `screen`: where it is
    // when it does not cover `keep`; else right below, above, right of or left of `keep`, the first
    // that fits, moving along one axis only as far as the screen needs; where it is when none fits.
    static QPoint placeClearOf(const QRect& frame, const QRect& keep, const QRect& screen);
    void butSaveClick();
    void butCancelClick();

  protected:
    void closeEvent(QCloseEvent* event) override;  // FormClose
    // A modal dialog that opened out of sight would block the program unseen: it opens on a
    // screen.
    void showEvent(QShowEvent* event) override;
    void reject() override;  // Escape -> butCancelClick
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;  // Enter or Space on a drive

  private:
    void buildControls();
    QString selectedDrives() const;
    void moveDrive(QListWidget* from, QListWidget* to);
    void moveChosenDrive(QListWidget* list);  // Enter, Space or the press action on a list
    void addDriveItem(QListWidget* list, QChar letter);
    void keepPosition();
    void rebuildInSight();
    void closeDialog(int result);
    bool writeSettings();
    void writeFont();

    // The controls, each with its object name; tests find them by it.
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

    PropHost& m_host;
    const DriveTable& m_drives;
    // A Save whose store writes failed: AppSettings already matches the controls, so the next
    // Save must write even though MadeChange() reports no difference.
    bool m_storeBehind = false;
};

}  // namespace kavro
