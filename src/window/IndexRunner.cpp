#include "window/IndexRunner.h"

#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <thread>

#include "components/LayoutScale.h"
#include "components/MessageBoxes.h"
#include "index/ExcludeRules.h"
#include "index/IndexBuilder.h"
#include "index/IndexError.h"
#include "index/MappedIndex.h"
#include "platform/DataFolder.h"
#include "platform/DriveTable.h"
#include "platform/ExcludeTable.h"
#include "platform/IndexFolders.h"
#include "platform/PathCodec.h"
#include "platform/PathOrder.h"
#include "search/SearchAnswer.h"
#include "settings/AppSettings.h"
#include "window/ControlKit.h"

namespace kavro {

namespace {

using Kind = MessageBoxes::Kind;
using Buttons = MessageBoxes::Buttons;
using Answer = MessageBoxes::Answer;

// How often the status labels are refreshed from the build's progress: about once per frame, so
// painting costs the build nothing however many folders it walks.
constexpr int kProgressIntervalMs = 16;

}  // namespace

IndexRunner::IndexRunner(QWidget& window, MessageBoxes& boxes, AppSettings& settings,
                         const DriveTable& drives, BuildSetup setup)
    : m_boxes(boxes), m_settings(settings), m_drives(drives), m_setup(setup) {
    butRebuild = makeButton(&window, "butRebuild", QStringLiteral("&Rebuild"),
                            QRect(272, 56, 73, 25), QStringLiteral("Rebuild datastructure"));
    connect(butRebuild, &QPushButton::clicked, this,
            [this] { runGuarded(m_boxes, [this] { butRebuildClick(); }); });

    // The status box lies over the left column while a build runs.
    GroupBox1 = new QGroupBox(QStringLiteral(" Status "), &window);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    placeControl(GroupBox1, QRect(8, 8, 257, 73));
    GroupBox1->setAutoFillBackground(true);  // covers the controls below it
    // Clicks on the box belong to it, not to the window's background.
    GroupBox1->setAttribute(Qt::WA_NoMousePropagation);
    Label3 = new QLabel(QStringLiteral("Now building structure for drive: "), GroupBox1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label4 = new QLabel(GroupBox1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label4->setTextFormat(Qt::PlainText);
    Label5 = new QLabel(GroupBox1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setTextFormat(Qt::PlainText);
    // The labels stand in the box's frame below its title, wherever the style puts the title
    // (this style draws it above the frame, not across its top line), 8 pixels from the box's
    // sides as designed.
    auto* statusRows = new QVBoxLayout(GroupBox1);
    const int side = std::max(0, 8 - GroupBox1->contentsRect().left());
    statusRows->setContentsMargins(side, 0, side, 0);
    statusRows->setSpacing(3);
    for (QLabel* label : {Label3, Label4, Label5}) {
        keepMinimumHeight(label, 13);  // the designed height, also while a label is empty
        statusRows->addWidget(label);
    }
    statusRows->addStretch();
    GroupBox1->hide();
    GroupBox1->raise();
}

QRect IndexRunner::statusBoxArea() const {
    return QRect(GroupBox1->mapToGlobal(QPoint(0, 0)), GroupBox1->size());
}

QString IndexRunner::indexFilePath() const {
    const std::optional<QString> native = indexFileOf(m_settings.DataPath, m_drives);
    return native ? *native : QString();
}

SearchEnd IndexRunner::SearchIndex(const SearchQuery& query) {
    const QString path = indexFilePath();
    const std::string native = toNativeString(path);
    // Opened for reading only: an index that may not be written is searched all the same. One
    // that is there but cannot be read is reported (naming the file), never built over.
    std::unique_ptr<MappedIndex> index;
    try {
        if (!path.isEmpty()) index = MappedIndex::openIfExists(native);
    } catch (const IndexError& e) {
        if (!e.isDamagedIndex()) throw;
        if (m_boxes.show(Kind::Confirm, Buttons::YesNo,
                         QString::fromStdString(e.what()) +
                             QStringLiteral(", rebuild structure")) != Answer::Yes)
            return SearchEnd::RefusedRebuild;
        RebuildIndex();
        index = std::make_unique<MappedIndex>(native);
    }
    if (!index) {
        if (m_boxes.show(Kind::Confirm, Buttons::YesNoCancel,
                         QStringLiteral("Kavro.dat does not exist, create it")) != Answer::Yes)
            return SearchEnd::Terminated;
        RebuildIndex();
        index = std::make_unique<MappedIndex>(native);
    }
    const SearchAnswer answer = answerSearch(index->view(), index->filter(), query, PathOrder());
    if (answer.outcome == SearchOutcome::NothingFound) return SearchEnd::NothingFound;
    if (answer.outcome == SearchOutcome::TooMany) return SearchEnd::TooMany;
    // Each hit's folder on this system, from its record chain through the drive table the index
    // was built from (the window's own for an index of an older build, unless drives.ini, which
    // it was read from, can no longer be read).
    const IndexDrives folders =
        indexFolders(native, index->identity(), [this]() -> const DriveTable& {
            QString problem = DriveTable::readProblem(DriveTable::defaultIniPath());
            if (!problem.isEmpty()) {
                problem[0] = problem[0].toUpper();
                throw IndexError(EIO, problem.toStdString());
            }
            return m_drives;
        });
    QStringList paths;
    QStringList natives;
    for (const SearchHit& hit : answer.hits) {
        paths << fromNativeBytes(hit.path);
        const std::optional<std::string> place = folders.nativePath(index->view(), hit.position);
        natives << (place ? fromNativeBytes(*place) : QString());
    }
    if (answer.outcome == SearchOutcome::OpenAtOnce)
        emit foundOne(paths.front(), natives.front());
    else
        emit listed(paths, natives);
    rethrowRelayed();
    return SearchEnd::Shown;
}

void IndexRunner::butRebuildClick() {
    build();
    QString text = QStringLiteral("DataFile has been rebuilt");
    if (m_lastUnreadable > 0)
        text += QStringLiteral("\n%1 folder(s) could not be read and were skipped")
                    .arg(m_lastUnreadable);
    if (!m_lastWarning.isEmpty()) text += QLatin1Char('\n') + m_lastWarning;
    m_boxes.show(Kind::Information, Buttons::Ok, text);
    emit activateRequested();
}

void IndexRunner::RebuildIndex() {
    build();
    if (!m_lastWarning.isEmpty()) m_boxes.show(Kind::Warning, Buttons::Ok, m_lastWarning);
}

void IndexRunner::build() {
    const QString path = indexFilePath();
    if (path.isEmpty()) throw IndexError::fromErrno(ENOENT);

    QString excludeError;
    const std::optional<ExcludeLists> excludeLists =
        readExcludeLists(DriveTable::defaultIniPath(), excludeError);
    if (!excludeLists) throw IndexError(EINVAL, excludeError.toStdString());
    for (const QString& note : excludeLists->notes)
        std::fprintf(stderr, "Kavro: %s\n", note.toLocal8Bit().constData());
    const ExcludeRules exclude = ExcludeRules::fromLists(excludeLists->names, excludeLists->paths);

    BuildProgress progress;
    BuildRequest request;
    request.exclude = &exclude;
    request.drives = m_settings.Drives.toStdString();
    request.indexPath = toNativeString(path);
    request.threads = m_setup.threads;
    request.progress = &progress;
    request.hooks = m_setup.hooks;
    const DriveTable* drives = &m_drives;
    request.resolveDrive = [drives](char letter) { return drives->buildFolder(letter); };
    // The builder reports a missing drive from its own thread and waits until the user has
    // answered the box, which the user-interface thread shows.
    request.onMissingDrive = [this](char letter) {
        const QString text = QString::fromStdString(missingDriveMessage(letter));
        auto show = [this, &text] { m_boxes.show(Kind::Error, Buttons::Ok, text); };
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
    struct StatusBoxGuard {
        IndexRunner* w;
        ~StatusBoxGuard() {
            w->GroupBox1->hide();
            w->m_building = false;
        }
    } statusBoxGuard{this};

    auto refresh = [this, &progress] {
        const char drive = progress.drive();
        const QString driveText =
            drive ? QString(QLatin1Char(drive)) + QLatin1Char(':') : QString();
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
    std::thread worker([&] {
        try {
            result = kavro::RebuildIndex(request);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    ticker.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    ticker.stop();
    refresh();

    m_lastUnreadable = 0;
    m_lastWarning.clear();
    // The drives reported missing are gone for the rest of the run, also when the build failed
    // later on.
    m_settings.Drives = QString::fromStdString(request.drives);
    if (failure) std::rethrow_exception(failure);
    m_lastUnreadable = result.unreadable;
    m_lastWarning = QString::fromStdString(result.warning);
}

}  // namespace kavro
