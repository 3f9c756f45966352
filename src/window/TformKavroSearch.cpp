// The Search and Rebuild buttons: searching the index and building it with the status box.
#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <exception>
#include <thread>

#include "index/ExcludeRules.h"
#include "index/IndexBuilder.h"
#include "index/IndexError.h"
#include "index/IndexFile.h"
#include "index/IndexSearch.h"
#include "platform/DriveTable.h"
#include "platform/ExcludeTable.h"
#include "platform/PathCodec.h"
#include "window/MessageBoxes.h"
#include "window/TformKavro.h"

namespace kavro {

namespace {

using Kind = MessageBoxes::Kind;
using Buttons = MessageBoxes::Buttons;
using Answer = MessageBoxes::Answer;

// How often the status labels are refreshed from the build's progress: about once per frame, so
// painting costs the build nothing however many folders it walks.
constexpr int kProgressIntervalMs = 16;

// The index code works on byte strings in the platform's path encoding, so index paths, drive
// folders and search text pass through here.
std::string nativeBytes(const QString& path) { return toNativeBytes(path).toStdString(); }

}  // namespace

void TformKavro::butSearchClick() {
    const QString text = txtSearchString->text();
    if (text.isEmpty()) {
        boxes().show(Kind::Warning, Buttons::Ok,
                     QStringLiteral("You MUST specify a search string!"));
        AppActivate();
        return;
    }
    // Text with a colon, such as C:\Work, is taken as a path and opened directly, without
    // consulting the index.
    if (text.contains(QLatin1Char(':'))) {
        OpenFolder(text, false, false);
        return;
    }
    // Limits the offer to one rebuild: when the second search also finds nothing, the loop ends
    // and the "sorry" message appears.
    bool rebuilt = false;
    uint16_t code = kNothingFound;
    for (;;) {
        code = SearchIndex(txtSearchString->text());
        if (code == kNothingFound && !rebuilt) {
            const Answer answer =
                boxes().show(Kind::Confirm, Buttons::YesNo,
                             QStringLiteral("Folder NOT found, rebuild structure"));
            // An answer other than Yes or No leaves kNothingFound in place and ends in the error
            // message as well.
            if (answer == Answer::No) {
                code = kRefusedRebuild;
            } else if (answer == Answer::Yes) {
                RebuildIndex();
                rebuilt = true;
                continue;
            }
        }
        break;
    }
    // kFoundOne and kListed fall to the default, because SearchIndex has already opened the folder
    // or filled the list.
    switch (code) {
        case kNothingFound:
            boxes().show(Kind::Error, Buttons::Ok, QStringLiteral("Folder NOT found, sorry"));
            AppActivate();
            break;
        case kTerminated:
            boxes().show(Kind::Information, Buttons::Ok,
                         QStringLiteral("You terminated the session"));
            if (appSettings.CloseFormAfter) TryClosingApp();
            break;
        case kTooMany:
            boxes().show(Kind::Information, Buttons::Ok,
                         QStringLiteral("To many folders found, try again!"));
            AppActivate();
            break;
        case kRefusedRebuild:
            AppActivate();
            break;
        default:
            break;
    }
}

// Returns a code for butSearchClick to act on. One hit is opened and several are listed here; the
// other scan results leave the list untouched and are reported by the caller.
uint16_t TformKavro::SearchIndex(const QString& s) {
    const QString path = indexFilePath();
    const std::string native = nativeBytes(path);
    {
        // Opened read-write as the index always was: a file that cannot be written counts as
        // missing, so the user is offered a fresh one.
        IndexFile file;
        if (path.isEmpty() || !file.tryOpenExisting(native)) {
            // No and Cancel both end the search with kTerminated.
            if (boxes().show(Kind::Confirm, Buttons::YesNoCancel,
                             QStringLiteral("Kavro.dat does not exist, create it")) != Answer::Yes)
                return kTerminated;
            // With an empty path RebuildIndex throws, so the open below is reached only with a
            // real file name.
            RebuildIndex();
            file.open(native, IndexFile::Mode::OpenExisting);
        }
        // This handle serves only to test the file; it is closed before the index is mapped for
        // the scan.
        file.close();
    }
    const MappedIndex index(native);
    const ScanOutcome outcome = scanIndex(index.view(), nativeBytes(s), chkFullSearch->isChecked());
    switch (outcome.code) {
        case kFoundOne:
            OpenFolder(fromNativeBytes(outcome.paths.front()), false, false);
            return kFoundOne;
        case kListed: {
            showEmptyList();
            for (const std::string& hit : outcome.paths) addFolderItem(fromNativeBytes(hit));
            // The count is padded to three characters, so 7 appears with two spaces before it.
            Label2->setText(QStringLiteral("%1 folder(s) found").arg(lbFolders->count(), 3));
            lbFolders->setFocus(Qt::OtherFocusReason);
            setDefaultButton(butSelect);
            lbFolders->setCurrentRow(0);
            return kListed;
        }
        default:
            return outcome.code;
    }
}

void TformKavro::butRebuildClick() {
    // A failed rebuild throws past the success message. m_lastUnreadable then holds the count of
    // the build that has just ended.
    RebuildIndex();
    QString text = QStringLiteral("DataFile has been rebuilt");
    if (m_lastUnreadable > 0)
        text += QStringLiteral("\n%1 folder(s) could not be read and were skipped")
                    .arg(m_lastUnreadable);
    boxes().show(Kind::Information, Buttons::Ok, text);
    AppActivate();
}

// Prepares the request, runs the builder on a worker thread and waits in a local event loop. The
// early checks throw before the status box appears; a builder's exception is carried back and
// rethrown here.
void TformKavro::RebuildIndex() {
    const QString path = indexFilePath();
    if (path.isEmpty()) throw IndexError::fromErrno(ENOENT);

    QString excludeError;
    const std::optional<ExcludeLists> excludeLists =
        readExcludeLists(DriveTable::defaultIniPath(), excludeError);
    // Unreadable exclude lists stop the build, so that no index is made without the user's
    // exclusions.
    if (!excludeLists) throw IndexError(EINVAL, excludeError.toStdString());
    const ExcludeRules exclude = ExcludeRules::fromLists(excludeLists->names, excludeLists->paths);

    BuildProgress progress;
    BuildRequest request;
    // The request keeps pointers to the local exclude and progress objects, so the worker must be
    // joined before this method returns.
    request.exclude = &exclude;
    request.drives = appSettings.Drives.toStdString();
    request.indexPath = nativeBytes(path);
    request.threads = m_services.buildThreads;
    request.progress = &progress;
    request.hooks = m_services.buildHooks;
    const DriveTable* drives = &driveTable();
    request.resolveDrive = [drives](char letter) -> std::optional<std::string> {
        const QChar l = QLatin1Char(letter);
        // Both a missing drive and a drive without a folder give nullopt.
        if (!drives->driveExists(l)) return std::nullopt;
        const std::optional<QString> folder = drives->folderFor(l);
        if (!folder) return std::nullopt;
        return nativeBytes(*folder);
    };
    // The builder reports a missing drive from its own thread and waits until the user has
    // answered the box, which the user-interface thread shows.
    request.onMissingDrive = [this](char letter) {
        const QString text = QString::fromStdString(missingDriveMessage(letter));
        auto show = [this, &text] { boxes().show(Kind::Error, Buttons::Ok, text); };
        // A blocking queued call to the current thread would deadlock, so the box is shown
        // directly there. Either way it is answered before the lambda returns, which lets show
        // hold text by reference.
        if (QThread::currentThread() == thread())
            show();
        else
            QMetaObject::invokeMethod(this, show, Qt::BlockingQueuedConnection);
    };

    Label4->clear();
    Label5->clear();
    GroupBox1->show();
    GroupBox1->raise();
    m_building = true;
    // Hides the box and clears m_building on every way out, including the rethrow at the end.
    struct StatusBoxGuard {
        TformKavro* w;
        ~StatusBoxGuard() {
            w->GroupBox1->hide();
            w->m_building = false;
        }
    } statusBoxGuard{this};

    auto refresh = [this, &progress] {
        const char drive = progress.drive();
        // A zero drive character means there is no drive to show and gives an empty label.
        const QString driveText =
            drive ? QString(QLatin1Char(drive)) + QLatin1Char(':') : QString();
        // Labels are set only when their text differs, which spares needless repaints at each
        // tick.
        if (Label4->text() != driveText) Label4->setText(driveText);
        const QString folder = fromNativeBytes(progress.folder());
        if (Label5->text() != folder) Label5->setText(folder);
    };

    // The walk runs on its own thread; this thread keeps painting the status box but handles no
    // input until the build has ended.
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(kProgressIntervalMs);
    QObject::connect(&ticker, &QTimer::timeout, &loop, refresh);
    BuildResult result;
    std::exception_ptr failure;
    // An exception leaving a std::thread would terminate the program, so it is stored. The quit is
    // queued to the loop's thread: if the build ends before exec starts, the request waits there
    // instead of being lost.
    std::thread worker([&] {
        try {
            // The qualifier is needed: a plain RebuildIndex would name this member function, not
            // the builder.
            result = kavro::RebuildIndex(request);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    ticker.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // After the join the worker can no longer write result, failure or request.drives, so they are
    // read below without a lock.
    worker.join();
    ticker.stop();
    // Shows the final progress, which may have changed since the last tick.
    refresh();

    // Cleared before the rethrow, so a failed build does not leave an earlier build's count
    // behind.
    m_lastUnreadable = 0;
    // The drives reported missing are gone for the rest of the run, also when the build failed
    // later on.
    appSettings.Drives = QString::fromStdString(request.drives);
    if (failure) std::rethrow_exception(failure);
    m_lastUnreadable = result.unreadable;
}

}  // namespace kavro
