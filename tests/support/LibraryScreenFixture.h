#pragma once

// The library screens over the in-memory container: the library view model, the archive board, an
// import controller whose file parsing runs on a pool thread behind its preparing state and whose
// confirmed imports wait on a thread of their own (reporting half their progress, and held there
// while `holdImports` says so) before they are stored, and the window's search view model. The interchange stand-in reads "deck:<name>:<cards>" files, or a whole
// preview written as a JSON object (the preview's field names; warnings as {severity, message}; its
// skipped items stored as the import's), and
// refuses anything else with the typed error a real format would raise.

#include "App/AppContainer.h"
#include "Library/ArchiveBoard.h"
#include "Library/InMemoryDeckRepository.h"
#include "Library/UseCases/ArchiveUseCases.h"
#include "ViewModels/Library/ArchiveViewModel.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Library/ImportFileReading.h"
#include "ViewModels/Library/InterchangeImportController.h"
#include "ViewModels/Notes/UniversalSearchViewModel.h"

#include "InMemoryAppContainer.h"
#include "LibraryViewModelFixtures.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QPromise>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace tavrel::testing {

class LibraryScreenImportRefused : public std::runtime_error {
public:
    LibraryScreenImportRefused() : std::runtime_error("not a deck file") {}
};

class LibraryScreenInterchange final : public InterchangeImporting {
public:
    ImportSession importFile(const QByteArray &bytes, const QString &pathExtension) const override
    {
        (void)pathExtension;
        ++parses;
        if (bytes.startsWith('{'))
            return sessionFromJson(bytes);
        const QList<QByteArray> parts = bytes.trimmed().split(':');
        bool isCount = false;
        const int cards = parts.size() == 3 ? parts[2].toInt(&isCount) : 0;
        if (parts.size() != 3 || parts[0] != "deck" || !isCount || parts[1].isEmpty())
            throw LibraryScreenImportRefused();
        ImportSession session;
        session.format = InterchangeFormat::native;
        session.preview.rootName = QString::fromUtf8(parts[1]);
        session.preview.deckCount = 1;
        session.preview.cardCount = cards;
        session.preview.basicCount = cards;
        session.preview.deckSummaries = {{QStringLiteral("d1"), session.preview.rootName, session.preview.rootName, cards, cards, 0}};
        return session;
    }
    ImportSummary applyImport(const ImportSession &session, const ImportApplyObserver & /*observer*/) const override
    {
        if (write)
            write(session.preview.rootName);
        return {session.preview.rootName, 1, session.preview.cardCount, {}, session.preview.skipped};
    }

    std::function<void(const QString &)> write;
    mutable std::atomic<int> parses = 0;

private:
    static ImportSession sessionFromJson(const QByteArray &bytes)
    {
        const QJsonObject json = QJsonDocument::fromJson(bytes).object();
        if (json.isEmpty())
            throw LibraryScreenImportRefused();
        ImportSession session;
        session.format = InterchangeFormat::native;
        ImportPreview &preview = session.preview;
        preview.isFolder = json[QStringLiteral("isFolder")].toBool();
        preview.rootName = json[QStringLiteral("rootName")].toString();
        preview.deckCount = json[QStringLiteral("deckCount")].toInteger();
        preview.cardCount = json[QStringLiteral("cardCount")].toInteger();
        preview.basicCount = json[QStringLiteral("basicCount")].toInteger();
        preview.mcqCount = json[QStringLiteral("mcqCount")].toInteger();
        preview.formulaCount = json[QStringLiteral("formulaCount")].toInteger();
        preview.imageCount = json[QStringLiteral("imageCount")].toInteger();
        preview.hasNameConflict = json[QStringLiteral("hasNameConflict")].toBool();
        for (const QJsonValue &deck : json[QStringLiteral("deckSummaries")].toArray()) {
            const QJsonObject each = deck.toObject();
            preview.deckSummaries.append({each[QStringLiteral("id")].toString(), each[QStringLiteral("name")].toString(),
                                          each[QStringLiteral("path")].toString(),
                                          each[QStringLiteral("cardCount")].toInteger(),
                                          each[QStringLiteral("basicCount")].toInteger(),
                                          each[QStringLiteral("mcqCount")].toInteger(),
                                          each[QStringLiteral("reverseCount")].toInteger(),
                                          each[QStringLiteral("typedAnswerCount")].toInteger(),
                                          each[QStringLiteral("clozeCount")].toInteger(),
                                          each[QStringLiteral("imageCardCount")].toInteger()});
        }
        for (const QJsonValue &skipped : json[QStringLiteral("skipped")].toArray())
            preview.skipped.append(skipped.toString());
        for (const QJsonValue &warning : json[QStringLiteral("warnings")].toArray()) {
            const QString severity = warning[QStringLiteral("severity")].toString();
            preview.warnings.append({severity == QStringLiteral("error")     ? InterchangeSeverity::error
                                     : severity == QStringLiteral("warning") ? InterchangeSeverity::warning
                                                                             : InterchangeSeverity::info,
                                     warning[QStringLiteral("message")].toString()});
        }
        return session;
    }
};

class LibraryScreenStoreRefused : public std::runtime_error {
public:
    LibraryScreenStoreRefused() : std::runtime_error("the store refused the change") {}
};

// An archive board over an in-memory library whose store can be made to refuse restores, purges and
// empties, as a store that cannot save would; archiving always succeeds.
class LibraryScreenFailingArchive {
public:
    LibraryScreenFailingArchive()
    {
        repository->setWriteHook([this](QStringView operation) {
            if (refusesChanges && (operation.startsWith(u"restore") || operation.startsWith(u"purge")))
                throw LibraryScreenStoreRefused();
        });
        board = std::make_unique<ArchiveBoard>(std::make_unique<ArchiveViewModel>(
            LoadArchiveUseCase(repository), RestoreArchivedItemUseCase(repository), PurgeArchivedItemUseCase(repository),
            EmptyArchiveUseCase(repository), [this] { ++libraryChanges; }));
    }

    // A deck put straight into the archive, behind the board's back.
    QUuid archivedDeck(const QString &title)
    {
        Deck deck;
        deck.id = QUuid::createUuid();
        deck.title = title;
        deck.symbolName = QStringLiteral("flask.fill");
        repository->createDeck(deck);
        repository->archiveDeck(deck.id, QDateTime::currentDateTimeUtc());
        return deck.id;
    }

    std::shared_ptr<InMemoryDeckRepository> repository = std::make_shared<InMemoryDeckRepository>();
    bool refusesChanges = false;
    int libraryChanges = 0;
    std::unique_ptr<ArchiveBoard> board;
};

class LibraryScreenFixture {
public:
    LibraryScreenFixture()
    {
        AppContainer &app = container.start();
        folders = app.makeFoldersViewModel(false, false);
        search = app.makeUniversalSearchViewModel();
        archive = ArchiveBoard::make(app, [this] { folders->reload(); });
        interchange->write = [this](const QString &name) {
            (void)folders->createDeck(name, std::nullopt, QStringLiteral("square.stack.3d.up.fill"), DeckAccent::blue);
        };
        // Parsed on a thread of its own, as the live container's preparer parses off the main thread.
        ImportPreviewPreparer prepare = [service = interchange](QString path, CancellationToken) -> QCoro::Task<ImportSession> {
            QPromise<ImportSession> promise;
            QFuture<ImportSession> parsed = promise.future();
            QThread *worker = QThread::create([service, path, promise = std::move(promise)]() mutable {
                promise.start();
                try {
                    promise.addResult(service->importFile(readImportFile(path), QFileInfo(path).suffix()));
                } catch (...) {
                    promise.setException(std::current_exception());
                }
                promise.finish();
            });
            QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
            worker->start();
            co_return co_await parsed;
        };
        ImportApplier apply = [this](ImportSession session, std::function<void(double)> progress, ImportSaveGate gate) {
            return applyAfterWaiting(std::move(session), std::move(progress), std::move(gate));
        };
        importer = std::make_unique<InterchangeImportController>(interchange, std::move(prepare), std::move(apply));
    }
    ~LibraryScreenFixture() { releaseImports(); }
    LibraryScreenFixture(const LibraryScreenFixture &) = delete;
    LibraryScreenFixture &operator=(const LibraryScreenFixture &) = delete;

    // While held, each confirmed import waits after its first report until released; with
    // `pastItsSave` it claims its save first, so that a cancel meanwhile comes too late.
    void holdImports(bool pastItsSave = false)
    {
        const std::lock_guard lock(m_hold->lock);
        m_hold->holds = true;
        m_hold->pastItsSave = pastItsSave;
    }
    void releaseImports()
    {
        {
            const std::lock_guard lock(m_hold->lock);
            m_hold->holds = false;
        }
        m_hold->released.notify_all();
    }

    // A folder or deck made through the library view model, and its id (null when the edit failed).
    QUuid makeFolder(const QString &name, const std::optional<QUuid> &parent = std::nullopt)
    {
        if (!folders->createFolder(name, parent, QStringLiteral("folder.fill"), DeckAccent::green))
            return {};
        for (const Folder &folder : folders->folders())
            if (folder.name == name)
                return folder.id;
        return {};
    }
    // A basic card stored in the deck behind the view models' back, as a search finds it.
    QUuid makeCard(const QUuid &deck, const QString &front, const QString &back = QStringLiteral("answer"))
    {
        const Flashcard card = library_fixtures::textCard(deck, front, back);
        container.container->deckRepository()->createFlashcard(card);
        folders->reload();
        return card.id;
    }
    QUuid makeDeck(const QString &title, const std::optional<QUuid> &folder = std::nullopt)
    {
        if (!folders->createDeck(title, folder, QStringLiteral("flask.fill"), DeckAccent::red))
            return {};
        for (const Folder &each : folders->folders())
            for (const Deck &deck : each.decks)
                if (deck.title == title)
                    return deck.id;
        for (const Deck &deck : folders->unfiledDecks())
            if (deck.title == title)
                return deck.id;
        return {};
    }

    // A file in the fixture's folder holding `text`.
    QString file(const QString &name, const QByteArray &text) const
    {
        const QString path = files.filePath(name);
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(text);
        return path;
    }

    InMemoryAppContainerFixture container;
    QTemporaryDir files;
    std::unique_ptr<FoldersViewModel> folders;
    std::unique_ptr<UniversalSearchViewModel> search;
    std::unique_ptr<ArchiveBoard> archive;
    std::shared_ptr<LibraryScreenInterchange> interchange = std::make_shared<LibraryScreenInterchange>();
    std::unique_ptr<InterchangeImportController> importer;

private:
    struct ImportHold {
        std::mutex lock;
        std::condition_variable released;
        bool holds = false;
        bool pastItsSave = false;
    };

    // The wait runs on its own thread; the stand-in's write goes through the main thread's view model
    // afterwards, as a store on another connection would show its commit there.
    QCoro::Task<ImportSummary> applyAfterWaiting(ImportSession session, std::function<void(double)> progress,
                                                 ImportSaveGate gate)
    {
        QPromise<void> promise;
        QFuture<void> waited = promise.future();
        QThread *worker = QThread::create([hold = m_hold, receiver = &m_progressReceiver, progress, gate,
                                           promise = std::move(promise)]() mutable {
            promise.start();
            QMetaObject::invokeMethod(receiver, [progress] { progress(0.5); }, Qt::QueuedConnection);
            std::unique_lock lock(hold->lock);
            if (hold->holds && hold->pastItsSave)
                (void)gate.claimSave();
            hold->released.wait(lock, [&] { return !hold->holds; });
            promise.finish();
        });
        QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start();
        co_await waited;
        if (!gate.claimSave())
            throw OperationCancelled();
        co_return interchange->applyImport(session, {});
    }

    std::shared_ptr<ImportHold> m_hold = std::make_shared<ImportHold>();
    QObject m_progressReceiver;
};

} // namespace tavrel::testing
