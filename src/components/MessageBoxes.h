#pragma once

#include <QString>
#include <utility>

class QWidget;

namespace kavro {

// Every message box of the program goes through this service. Kinds carry the titles "Warning",
// "Error", "Information" and "Confirm"; the general error report uses kind Error with the
// application title instead. The default button is OK where present, else Yes; Escape answers
// Cancel where present, else No, else OK. Only Yes confirms.
class MessageBoxes {
  public:
    enum class Kind { Warning, Error, Information, Confirm };
    enum class Buttons { Ok, YesNo, YesNoCancel };
    enum class Answer { Ok, Yes, No, Cancel };

    // "Warning", "Error", "Information" or "Confirm".
    static QString title(Kind kind);

    virtual ~MessageBoxes() = default;
    virtual Answer show(Kind kind, Buttons buttons, const QString& text) = 0;
    // The application's general error report: text + "." in an error box titled with the
    // application title, OK only.
    virtual void reportError(const QString& text) = 0;
};

// QMessageBox-backed production service. The general error report carries the application's
// title, which the program gives.
class QtMessageBoxes final : public MessageBoxes {
  public:
    explicit QtMessageBoxes(QString applicationTitle, QWidget* parent = nullptr)
        : m_applicationTitle(std::move(applicationTitle)), m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    Answer show(Kind kind, Buttons buttons, const QString& text) override;
    void reportError(const QString& text) override;

  private:
    QWidget* owner() const;
    QString m_applicationTitle;
    QWidget* m_parent;
};

}  // namespace kavro
