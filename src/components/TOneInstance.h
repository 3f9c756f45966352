#pragma once

#include <QObject>
#include <QString>

namespace kavro {

// Keeps the program to one running copy per user: an exclusive flock() on the file
// "OneInstance Map" in the per-user runtime folder, held for the life of the process and released
// by the kernel however the process ends.
class TOneInstance final : public QObject {
    Q_OBJECT
  public:
    explicit TOneInstance(QObject* owner = nullptr);
    ~TOneInstance() override;

    // Takes the marker. Returns false when another copy holds it: the caller then ends the
    // process with exit code 0 before showing or reading anything. A runtime folder that cannot
    // be used counts as "no other copy" (returns true).
    bool CheckSingleInstance();
    // Overrides the runtime folder (tests).
    void setRuntimeDir(const QString& dir) { m_runtimeDir = dir; }

  private:
    QString m_runtimeDir;
    int m_fd = -1;
};

}  // namespace kavro
