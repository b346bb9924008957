// The file import controller over a fake interchange service: texts, staleness of prepared previews,
// the import's order of changes, and the size limit checked before a file is read.

#include "SignalCounter.h"
#include "TestGate.h"
#include "ViewModels/Library/ImportFileReading.h"
#include "ViewModels/Library/InterchangeImportController.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>

using namespace tavrel;


class UnsupportedImportFormat : public Error, public UserDescribedError {
public:
    UnsupportedImportFormat() : Error("unknown format") {}
    [[nodiscard]] std::optional<QString> userDescription() const override
    {
        return QStringLiteral("This file type isn't supported for import.");
    }
};

class FakeInterchange final : public InterchangeImporting {
public:
    mutable QList<QString> readExtensions;
    mutable int applied = 0;
    bool applyFails = false;

    [[nodiscard]] ImportSession importFile(const QByteArray &bytes, const QString &pathExtension) const override
    {
        readExtensions.append(pathExtension);
        if (pathExtension == QStringLiteral("xyz"))
            throw UnsupportedImportFormat();
        if (pathExtension == QStringLiteral("bad"))
            throw std::runtime_error("reader failed");
        ImportSession session;
        session.format = interchangeFormat(pathExtension).value_or(InterchangeFormat::native);
        session.preview.rootName = QString::fromUtf8(bytes);
        return session;
    }
    ImportSummary applyImport(const ImportSession &session, const ImportApplyObserver & /*observer*/) const override
    {
        ++applied;
        if (applyFails)
            throw std::runtime_error("save failed");
        return ImportSummary{session.preview.rootName, 1, 2, {}};
    }
};

// Preparers that wait until the test ends them with a session or a failure.
class HeldPreparers {
public:
    struct Pending {
        QString path;
        std::unique_ptr<testing_support::TestGate> gate = std::make_unique<testing_support::TestGate>();
        bool fails = false;
    };

    [[nodiscard]] ImportPreviewPreparer preparer()
    {
        return [this](QString path, CancellationToken) { return prepare(std::move(path)); };
    }

    void finish(qsizetype index, bool fails = false)
    {
        Pending &pending = m_pending[static_cast<std::size_t>(index)];
        pending.fails = fails;
        pending.gate->open();
        QCoreApplication::processEvents();
    }

private:
    QCoro::Task<ImportSession> prepare(QString path)
    {
        m_pending.push_back(Pending{path});
        Pending &pending = m_pending.back();
        co_await pending.gate->next();
        if (pending.fails)
            throw std::runtime_error("could not parse");
        ImportSession session;
        session.preview.rootName = pending.path;
        co_return session;
    }

    std::deque<Pending> m_pending;
};

class InterchangeImportControllerTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::shared_ptr<FakeInterchange> service = std::make_shared<FakeInterchange>();

    QUrl fileWith(const QString &name, const QByteArray &bytes)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    }
};


TEST_F(InterchangeImportControllerTest, ReadsTheFirstFileAndWordsEveryFailure)
{
    InterchangeImportController controller(service);
    controller.handleFileSelection({fileWith(QStringLiteral("deck.apkg"), "Biology"),
                                    fileWith(QStringLiteral("other.csv"), "Other")});
    ASSERT_TRUE(controller.session());
    EXPECT_EQ(controller.session()->preview.rootName, QStringLiteral("Biology"));
    EXPECT_EQ(service->readExtensions, QList<QString>{QStringLiteral("apkg")});

    const struct {
        QUrl file;
        const char *text;
    } cases[] = {
        {fileWith(QStringLiteral("deck.xyz"), "x"), "This file type isn't supported for import."},
        {fileWith(QStringLiteral("deck.bad"), "x"), "This file could not be imported."},
        {QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.csv"))), "This file could not be imported."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        controller.handleFileSelection({c.file});
        EXPECT_EQ(controller.errorMessage(), QString::fromUtf8(c.text));
        EXPECT_EQ(controller.session()->preview.rootName, QStringLiteral("Biology")); // the earlier preview stays
    }

    controller.handleFileSelectionFailure();
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("No file was selected."));
    EXPECT_TRUE(controller.session());
}

TEST_F(InterchangeImportControllerTest, AFileOverTheLimitIsRefusedBeforeReading)
{
    QFile huge(folder.filePath(QStringLiteral("huge.csv")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(maximumImportFileBytes + 1)); // sparse: no gigabyte is written
    huge.close();

    InterchangeImportController controller(service);
    controller.handleFileSelection({QUrl::fromLocalFile(huge.fileName())});
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("This file could not be imported."));
    EXPECT_TRUE(service->readExtensions.isEmpty());

    try {
        (void)readImportFile(huge.fileName());
        ADD_FAILURE() << "read a file over the limit";
    } catch (const ImportFileUnreadable &error) {
        EXPECT_EQ(error.reason(), ImportFileUnreadable::Reason::tooLarge);
    }
    // The limit itself still reads.
    EXPECT_EQ(readImportFile(fileWith(QStringLiteral("small.csv"), "12345").toLocalFile(), 5), QByteArray("12345"));
    EXPECT_THROW((void)readImportFile(fileWith(QStringLiteral("six.csv"), "123456").toLocalFile(), 5),
                 ImportFileUnreadable);
}

TEST_F(InterchangeImportControllerTest, AReadTakesRoomForTheFileNotForTheLimit)
{
    const QByteArray small = readImportFile(fileWith(QStringLiteral("small.csv"), "front,back\n").toLocalFile());
    EXPECT_EQ(small, QByteArray("front,back\n"));
    EXPECT_LT(small.capacity(), 1 << 20) << "the buffer was sized by the limit";

    // A file that holds more than it reports reads whole up to the limit, and past it is refused as
    // a file that grew while it was read.
    const QString unmeasured = QStringLiteral("/proc/self/cmdline");
    if (!QFileInfo::exists(unmeasured) || QFileInfo(unmeasured).size() != 0)
        GTEST_SKIP() << "no file here reports less than it holds";
    QFile direct(unmeasured);
    ASSERT_TRUE(direct.open(QIODevice::ReadOnly));
    const QByteArray whole = direct.readAll();
    ASSERT_GT(whole.size(), 6);
    EXPECT_EQ(readImportFile(unmeasured), whole);
    EXPECT_EQ(readImportFile(unmeasured, whole.size()), whole);
    try {
        (void)readImportFile(unmeasured, whole.size() - 1);
        ADD_FAILURE() << "read past the limit";
    } catch (const ImportFileUnreadable &error) {
        EXPECT_EQ(error.reason(), ImportFileUnreadable::Reason::tooLarge);
    }
}

TEST_F(InterchangeImportControllerTest, OnlyTheLatestPreparedSelectionPublishes)
{
    HeldPreparers preparers;
    InterchangeImportController controller(service, preparers.preparer());
    controller.handleFileSelection({QUrl::fromLocalFile(QStringLiteral("/first.csv"))});
    EXPECT_TRUE(controller.isPreparingPreview());
    controller.handleFileSelection({QUrl::fromLocalFile(QStringLiteral("/second.csv"))});
    EXPECT_TRUE(controller.isPreparingPreview());

    preparers.finish(1);
    EXPECT_FALSE(controller.isPreparingPreview());
    ASSERT_TRUE(controller.session());
    EXPECT_EQ(controller.session()->preview.rootName, QStringLiteral("/second.csv"));
    preparers.finish(0, true); // stale: neither its failure nor anything else is published
    EXPECT_EQ(controller.errorMessage(), std::nullopt);
    EXPECT_EQ(controller.session()->preview.rootName, QStringLiteral("/second.csv"));

    controller.handleFileSelection({QUrl::fromLocalFile(QStringLiteral("/third.csv"))});
    controller.cancel();
    EXPECT_FALSE(controller.isPreparingPreview());
    preparers.finish(2);
    EXPECT_FALSE(controller.session());

    controller.handleFileSelection({QUrl::fromLocalFile(QStringLiteral("/fourth.csv"))});
    controller.handleFileSelection({});
    EXPECT_FALSE(controller.isPreparingPreview());
    preparers.finish(3);
    EXPECT_FALSE(controller.session());

    controller.handleFileSelection({QUrl::fromLocalFile(QStringLiteral("/fifth.csv"))});
    preparers.finish(4, true);
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("This file could not be imported."));
}

TEST_F(InterchangeImportControllerTest, ImportingClearsTheSessionThenSetsTheSummaryThenReports)
{
    InterchangeImportController controller(service);
    controller.confirmImport();
    EXPECT_EQ(service->applied, 0);

    controller.handleFileSelection({fileWith(QStringLiteral("deck.csv"), "Cells")});
    service->applyFails = true;
    controller.confirmImport();
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("This file could not be imported."));
    EXPECT_TRUE(controller.session());

    service->applyFails = false;
    QList<QString> order;
    QObject::connect(&controller, &InterchangeImportController::sessionChanged, [&] { order.append("session"); });
    QObject::connect(&controller, &InterchangeImportController::summaryChanged, [&] { order.append("summary"); });
    controller.onImported = [&] { order.append("imported"); };
    controller.confirmImport();
    EXPECT_EQ(service->applied, 2);
    EXPECT_EQ(order, (QList<QString>{"session", "summary", "imported"}));
    EXPECT_EQ(controller.summary()->importedName, QStringLiteral("Cells"));
}
