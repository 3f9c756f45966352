#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kavro {

class DriveTable;

// The About box: name, version, what the program does, and the drive letters with the folders
// they stand for.
class TformAbout final : public QDialog {
    Q_OBJECT
  public:
    explicit TformAbout(const DriveTable& drives, QWidget* parent = nullptr);

    static QString aboutText(const DriveTable& drives);

  private:
    QLabel* Label1 = nullptr;         // the text
    QPushButton* OKButton = nullptr;  // closes the box
};

}  // namespace kavro
