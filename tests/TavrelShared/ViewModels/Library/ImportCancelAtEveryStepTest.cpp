// A confirmed import cancelled at each step of its apply, through the window's controller and the
// container's own apply on a library stored on disk: the worker is held at the step, the cancel
// comes, the worker goes on, and once every piece of work has ended the library holds nothing of
// the import (no folder, deck or card, no outbox row, no owned image) when the controller said it
// stopped, or all of it with a summary when the save had already begun.

#include "App/AppContainer.h"
#include "InMemoryAppContainer.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/NativeInterchangeSerializer.h"
#include "LibraryLocation/PersistenceController.h"
#include "Media/LocalMediaStore.h"
#include "MediaTestImages.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ModelContext.h"
#include "Stores/UserDefaults.h"
#include "ViewModels/Library/ImportFileReading.h"
#include "ViewModels/Library/InterchangeImportController.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace tavrel;

namespace {

// Holds the import's worker the first time it reaches the chosen step, until the test lets it go.
class ImportStepHold {
public:
    explicit ImportStepHold(QString chosen) : m_chosen(std::move(chosen)) {}

    // On the worker.
    void at(const QString &step)
    {
        std::unique_lock lock(m_mutex);
        if (step != m_chosen || m_reached)
            return;
        m_reached = true;
        m_changed.wait(lock, [this] { return m_released; });
    }
    [[nodiscard]] bool reached() const
    {
        const std::lock_guard lock(m_mutex);
        return m_reached;
    }
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    const QString m_chosen;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_released = false;
};

// The container's apply with the steps of its observer named for the hold: each image and card it
// asks about, the images stored, a deck and every deck built, the save's claim (before and after),
// the save and the end.
PinnedImportApply heldImportApply(PinnedImportApply apply, ImportStepHold &hold, std::atomic_bool &workEnded)
{
    return [apply = std::move(apply), &hold, &workEnded](PinnedScope &scope, const ImportSession &session,
                                                           const ImportApplyObserver &observer) {
        struct Ending {
            std::atomic_bool &ended;
            ~Ending() { ended = true; }
        } ending{workEnded};
        hold.at(QStringLiteral("start"));
        auto phase = std::make_shared<QString>(QStringLiteral("an image"));
        ImportApplyObserver named{
            [&observer, &hold, phase](double fraction) {
                if (fraction >= 0.97)
                    hold.at(fraction >= 1.0 ? QStringLiteral("the end") : QStringLiteral("saved"));
                else if (fraction >= 0.85 - 1e-9)
                    hold.at(QStringLiteral("every deck built"));
                else if (fraction > 0.5)
                    hold.at(QStringLiteral("a deck built"));
                else if (fraction >= 0.5 - 1e-9) {
                    *phase = QStringLiteral("a card");
                    hold.at(QStringLiteral("images stored"));
                }
                observer.progress(fraction);
            },
            [&observer, &hold, phase] {
                hold.at(*phase);
                return observer.isCancelled();
            },
            [&observer, &hold] {
                hold.at(QStringLiteral("before the claim"));
                const bool claimed = observer.claimSave();
                hold.at(QStringLiteral("after the claim"));
                return claimed;
            },
        };
        ImportSummary summary = apply(scope, session, named);
        hold.at(QStringLiteral("returned"));
        return summary;
    };
}

// A folder with two decks of two cards, three of them showing an image of their own.
QByteArray heldImportArchive()
{
    Sha256Hasher hasher;
    QList<InterchangeAsset> assets;
    QList<InterchangeCard> cards;
    for (int i = 1; i <= 4; ++i) {
        InterchangeCard card;
        card.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        card.front.blocks = {InterchangeContentBlock::text(QStringLiteral("Question %1").arg(i))};
        card.back.blocks = {InterchangeContentBlock::text(QStringLiteral("Answer %1").arg(i))};
        if (i < 4) {
            assets.append(InterchangeAssetFactory::makeAsset(mediatest::pngImage(i + 1, 2), hasher));
            card.front.blocks.append(InterchangeContentBlock::image(assets.last().id));
        }
        cards.append(card);
    }
    const InterchangeFolder folder{QStringLiteral("f"), std::nullopt, QStringLiteral("Biology"), QStringLiteral("folder"),
                                   QStringLiteral("blue")};
    const auto deck = [&](const QString &title, QList<InterchangeCard> deckCards) {
        return InterchangeDeck{QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("f"), title, QString(),
                               QStringLiteral("book"), QStringLiteral("blue"), std::move(deckCards)};
    };
    return NativeInterchangeSerializer(hasher).write({folder}, {deck(QStringLiteral("Cells"), cards.mid(0, 2)),
                                                                deck(QStringLiteral("Organs"), cards.mid(2, 2))},
                                                     assets);
}

// The run as the controller awaits it, marking its end once the awaited task is wholly done.
QCoro::Task<ImportSummary> markedImportRun(QCoro::Task<ImportSummary> run, std::shared_ptr<bool> ended)
{
    struct Mark {
        std::shared_ptr<bool> ended;
        ~Mark() { *ended = true; }
    } mark{std::move(ended)};
    co_return co_await std::move(run);
}

struct StoredImportCounts {
    qsizetype folders = 0;
    qsizetype decks = 0;
    qsizetype cards = 0;
    qsizetype outbox = 0;
    qsizetype ownedImages = 0;
    qsizetype unmarkedUnownedImages = 0; // images without owners the purge would never take
};

StoredImportCounts storedImportCounts(const AppContainer &app)
{
    store::ModelContext context = app.persistence()->container()->newContext();
    StoredImportCounts counts;
    counts.folders = context.count(QStringLiteral("PersistedFolder"));
    counts.decks = context.count(QStringLiteral("PersistedDeck"));
    counts.cards = context.count(QStringLiteral("PersistedFlashcard"));
    counts.outbox = context.count(QStringLiteral("PersistedContentOutboxEntry")) +
        context.count(QStringLiteral("PersistedLearningOutboxEntry"));
    for (const MediaIndexRecord &record : app.mediaStore().index().records) {
        if (!record.owners.isEmpty())
            ++counts.ownedImages;
        else if (!record.orphanedAt)
            ++counts.unmarkedUnownedImages;
    }
    return counts;
}

} // namespace

TEST(ImportCancelAtEveryStep, ACancelStopsForGoodOrSaysTheImportCompleted)
{
    const struct {
        const char *step;
        bool tooLate;
    } cases[] = {
        {"start", false},
        {"an image", false},
        {"images stored", false},
        {"a card", false},
        {"a deck built", false},
        {"every deck built", false},
        {"before the claim", false},
        {"after the claim", true},
        {"saved", true},
        {"the end", true},
        {"returned", true},
    };
    const QByteArray archive = heldImportArchive();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        QTemporaryDir folder;
        AppContainer::Environment environment;
        environment.openUserDefaults = [path = folder.filePath(QStringLiteral("defaults.json"))] {
            return UserDefaults::open(path);
        };
        environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
        AppContainer app(folder.filePath(QStringLiteral("Tavrel.store")), folder.filePath(QStringLiteral("Media")),
                         std::nullopt, std::nullopt, nullptr, environment);
        const StoredImportCounts before = storedImportCounts(app);

        const QString path = folder.filePath(QStringLiteral("Biology.tavrelfolder"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(archive);
        file.close();

        ImportStepHold hold{QString::fromUtf8(c.step)};
        std::atomic_bool workEnded = false;
        auto runEnded = std::make_shared<bool>(false);
        // As the container wires the window's controller, with the run's end in sight of the test.
        ASSERT_NE(app.pinnedScopeRunner(), nullptr);
        ImportApplier applier = pinnedImportApplier(*app.pinnedScopeRunner(),
                                                    heldImportApply(app.applyImport(), hold, workEnded));
        const auto controller = std::make_unique<InterchangeImportController>(
            app.makeInterchangeService(), ImportPreviewPreparer{},
            [applier, runEnded](ImportSession session, std::function<void(double)> progress, ImportSaveGate gate) {
                return markedImportRun(applier(std::move(session), std::move(progress), std::move(gate)), runEnded);
            });
        int imported = 0;
        controller->onImported = [&] { ++imported; };
        controller->handleFileSelection({QUrl::fromLocalFile(path)});
        ASSERT_TRUE(controller->session());
        controller->confirmImport();

        QDeadlineTimer patience(30000);
        while (!hold.reached() && !patience.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(hold.reached());
        controller->cancel();
        const bool saidStopped = !controller->session() && !controller->isImporting();
        EXPECT_EQ(saidStopped, !c.tooLate);
        EXPECT_EQ(controller->isFinishing(), c.tooLate);
        hold.release();

        // Every piece of the run ends, and whatever it queued for this thread is delivered.
        patience.setRemainingTime(30000);
        while (!(workEnded && *runEnded) && !patience.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(workEnded && *runEnded);
        QCoreApplication::processEvents();

        const StoredImportCounts after = storedImportCounts(app);
        EXPECT_EQ(controller->errorMessage(), std::nullopt);
        EXPECT_FALSE(controller->isImporting());
        EXPECT_FALSE(controller->isFinishing());
        EXPECT_FALSE(controller->session());
        EXPECT_EQ(after.unmarkedUnownedImages, 0);
        if (c.tooLate) {
            ASSERT_TRUE(controller->summary());
            EXPECT_EQ(controller->summary()->importedName, QStringLiteral("Biology"));
            EXPECT_EQ(controller->summary()->cardCount, 4);
            EXPECT_EQ(imported, 1);
            EXPECT_EQ(after.folders, before.folders + 1);
            EXPECT_EQ(after.decks, before.decks + 2);
            EXPECT_EQ(after.cards, before.cards + 4);
            EXPECT_GT(after.outbox, before.outbox);
            EXPECT_EQ(after.ownedImages, before.ownedImages + 3);
        } else {
            EXPECT_FALSE(controller->summary());
            EXPECT_EQ(imported, 0);
            EXPECT_EQ(after.folders, before.folders);
            EXPECT_EQ(after.decks, before.decks);
            EXPECT_EQ(after.cards, before.cards);
            EXPECT_EQ(after.outbox, before.outbox);
            EXPECT_EQ(after.ownedImages, before.ownedImages);
        }
    }
}
