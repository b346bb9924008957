/*
 * Exercises the provider that gives each nonce one lasting installation identifier and keeps the
 * pairs in a JSON file. The fixture supplies a file path in a temporary folder, numbered
 * identifiers and a fixed clock, so a test can seed the file, look up a nonce and compare the
 * answer with what the file then holds. A known nonce is answered from memory or the file, while a
 * new one draws on the generator and is written before it is answered. The later tests cover
 * damaged files, folders that refuse writes, a missing path and lookups from several threads.
 */
#include "Sync/Http/FileInstallationIdentityProvider.h"

#include "Foundation/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace tavrel::installationidentitytests {

// 2001-01-01 00:00:00 UTC, the file's zero.
const QDateTime identityEpoch = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// Pads n in decimal to the last twelve digits, so numbered(1001) ends in 000000001001. Different
// numbers give different identifiers, and a failed comparison shows which number was meant.
QUuid numbered(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// Leaves createdAt at 10.5 unless told otherwise, so records seeded with the default differ in
// their place in the file and not in their age.
QJsonObject recordJSON(const QUuid &nonce, const QUuid &id, double createdAt = 10.5)
{
    return QJsonObject{{"nonce", uuidUpperText(nonce)}, {"installationID", uuidUpperText(id)}, {"createdAt", createdAt}};
}

// A provider over a file in a folder of its own, with numbered identifiers and a fixed clock.
class InstallationIdentityFile : public ::testing::Test {
protected:
    // Must stay declared before path, whose initializer already asks this folder for a file name.
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("TavrelSync/installation-identity.v1.json"));
    // Counts the identifiers generated through provider() over the whole test, across several
    // providers. It is raised before use, so the first one is numbered(1001), and the latest is
    // numbered(1000 + made).
    int made = 0;

    // The generator keeps a pointer to the fixture, so a provider must not outlive it. The clock
    // stands one day and 250 ms after the epoch, which the file has to show as 86400.25 seconds.
    [[nodiscard]] FileInstallationIdentityProvider provider(std::optional<QString> at)
    {
        return FileInstallationIdentityProvider(
            std::move(at), [this] { return numbered(1000 + ++made); },
            [] { return identityEpoch.addMSecs(86'400'250); });
    }
    [[nodiscard]] FileInstallationIdentityProvider provider() { return provider(path); }

    // Creates the parent folder first, because QFile does not make missing folders. Opening for
    // writing replaces the old content, and the file is closed on return, so a provider made
    // afterwards reads all the bytes.
    void writeFile(const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void writeDocument(int version, const QJsonArray &records)
    {
        writeFile(QJsonDocument(QJsonObject{{"version", version}, {"records", records}}).toJson());
    }
    // Gives an empty object when the file is missing or is not JSON. The version then reads as 0
    // and the nonce list is empty, so a check on either fails without a crash.
    [[nodiscard]] QJsonObject readDocument() const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // Keeps the order of the file, which the tests on dropped and appended records depend on.
    [[nodiscard]] std::vector<QUuid> storedNonces() const
    {
        std::vector<QUuid> nonces;
        for (const QJsonValue &record : readDocument().value("records").toArray())
            nonces.push_back(QUuid(record.toObject().value("nonce").toString()));
        return nonces;
    }
};

// Covers the three sources of an answer in turn: the generator for a new nonce, memory for a
// repeated one, and the file for a provider that starts with no memory of its own.
TEST_F(InstallationIdentityFile, AFirstLookupMakesTheFileAndLaterOnesAnswerFromMemoryOrTheFile)
{
    const QUuid nonce = numbered(1);
    QUuid first;
    {
        const FileInstallationIdentityProvider identity = provider();
        first = identity.installationID(nonce);
        EXPECT_EQ(first, numbered(1001));

        const QJsonObject document = readDocument();
        EXPECT_EQ(document.value("version").toInteger(), 1);
        const QJsonArray records = document.value("records").toArray();
        ASSERT_EQ(records.size(), 1);
        const QJsonObject record = records.first().toObject();
        EXPECT_EQ(record.value("nonce").toString(), uuidUpperText(nonce));
        EXPECT_EQ(record.value("installationID").toString(), uuidUpperText(first));
        EXPECT_DOUBLE_EQ(record.value("createdAt").toDouble(), 86'400.25) << "seconds since 2001";

        // The second lookup of the run does not go to the file: it answers even once the file is gone.
        ASSERT_TRUE(QFile::remove(path));
        EXPECT_EQ(identity.installationID(nonce), first);
        EXPECT_FALSE(QFile::exists(path));
    }
    // The file was removed above to prove the answer came from memory, so it is written again
    // before a second provider takes the place of a restarted program.
    writeDocument(1, QJsonArray{recordJSON(nonce, first)});
    const QByteArray before = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const FileInstallationIdentityProvider restarted = provider();
    EXPECT_EQ(restarted.installationID(nonce), first);
    EXPECT_EQ(made, 1) << "a known nonce makes no identifier";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "nothing is written for a nonce the file knows";
}

TEST_F(InstallationIdentityFile, ANonceRecordedTwiceAnswersTheLaterRecordAndLowerCaseTextReads)
{
    // Nonce 1 stands first with identifier 11 and last with 13, and 13 has to win. Taking the
    // first match would answer 11.
    writeDocument(1, QJsonArray{recordJSON(numbered(1), numbered(11)), recordJSON(numbered(2), numbered(12)),
                                recordJSON(numbered(1), numbered(13))});
    EXPECT_EQ(provider().installationID(numbered(1)), numbered(13));

    writeDocument(1, QJsonArray{QJsonObject{{"nonce", uuidLowerText(numbered(5))},
                                            {"installationID", uuidLowerText(numbered(15))},
                                            {"createdAt", 1}}});
    EXPECT_EQ(provider().installationID(numbered(5)), numbered(15));
}

// The limit is 64 records with the new one included. 63 stored plus one fits exactly, 64 plus one
// drops one, and 70 plus one drops seven. The last case also carries version 3, which has to
// survive the rewrite.
TEST_F(InstallationIdentityFile, AFullFileDropsItsOldestRecordsAndKeepsItsVersion)
{
    struct Case {
        int version;
        int stored;
        int dropped;
    };
    for (const Case c : {Case{1, 63, 0}, Case{1, 64, 1}, Case{3, 70, 7}}) {
        SCOPED_TRACE(c.stored);
        QJsonArray records;
        // All seeded records share one createdAt, so the oldest can only be told by position, with
        // the front of the list going first.
        for (int i = 0; i < c.stored; ++i)
            records.append(recordJSON(numbered(i), numbered(500 + i)));
        writeDocument(c.version, records);

        // 999 lies outside the seeded nonces (0 to 69) and the seeded identifiers (500 to 569), so
        // the lookup cannot match a stored record.
        const QUuid fresh = numbered(999);
        const QUuid answered = provider().installationID(fresh);
        EXPECT_EQ(answered, numbered(1000 + made));

        const std::vector<QUuid> nonces = storedNonces();
        ASSERT_EQ(nonces.size(), std::min<std::size_t>(c.stored + 1, 64));
        // Seeded nonces count up from 0, so the first survivor has the number of records dropped:
        // with 70 stored, nonces 0 to 6 go and 7 leads.
        EXPECT_EQ(nonces.front(), numbered(c.dropped)) << "the oldest records go";
        EXPECT_EQ(nonces.back(), fresh) << "the new record stays last";
        EXPECT_EQ(readDocument().value("version").toInteger(), c.version);
    }
}

TEST_F(InstallationIdentityFile, AnUnreadableFileIsStartedAgainWithVersionOneAndTheNewRecordOnly)
{
    // One bad record spoils the whole document, even under a readable version. The last entry
    // holds the very nonce looked up below but lacks createdAt, so its identifier 11 must not be
    // answered.
    const QByteArray corrupt[] = {
        "not json",
        R"({"records":[]})",                                                 // no version
        R"({"version":"2","records":[]})",                                  // version of another type
        R"({"version":2,"records":[{"nonce":"nonsense","installationID":"00000000-0000-4000-8000-000000000011","createdAt":1}]})",
        R"({"version":2,"records":[{"nonce":"00000000-0000-4000-8000-000000000001","installationID":"00000000-0000-4000-8000-000000000011"}]})",
    };
    for (const QByteArray &bytes : corrupt) {
        SCOPED_TRACE(bytes.toStdString());
        writeFile(bytes);
        const FileInstallationIdentityProvider identity = provider();
        const QUuid answered = identity.installationID(numbered(1));
        EXPECT_EQ(answered, numbered(1000 + made)) << "the corrupt file's records are lost";
        // The version starts again at 1, although the last two documents said 2.
        EXPECT_EQ(readDocument().value("version").toInteger(), 1);
        EXPECT_EQ(storedNonces(), std::vector<QUuid>{numbered(1)});

        (void)identity.installationID(numbered(2));
        EXPECT_EQ(storedNonces(), (std::vector<QUuid>{numbered(1), numbered(2)})) << "later nonces are appended";
    }
}

// Makes a folder unwritable for this process, root included (which ignores permission bits): an
// immutable folder refuses new files to everyone.
class UnwritableFolder {
public:
    // Permission bits are enough for an ordinary user. For root the folder counts as held only if
    // the immutable flag was really set, so a test has to ask held() before relying on it.
    explicit UnwritableFolder(const QString &path) : m_path(path.toLocal8Bit())
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        if (geteuid() == 0)
            m_immutable = setImmutable(true);
        m_held = geteuid() != 0 || m_immutable;
    }
    // The flag has to go first, because an immutable folder refuses a change of permissions too.
    // Left in place, it would also keep the temporary folder from being deleted.
    ~UnwritableFolder()
    {
        if (m_immutable)
            setImmutable(false);
        QFile::setPermissions(QString::fromLocal8Bit(m_path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A copy would lift the lock when it is destroyed, while the first object still counts on it.
    UnwritableFolder(const UnwritableFolder &) = delete;
    UnwritableFolder &operator=(const UnwritableFolder &) = delete;
    [[nodiscard]] bool held() const { return m_held; }

private:
    // Reads the present flags and changes one bit, so the folder's other attributes stay as they
    // were. Returns false when the folder cannot be opened, the file system does not know these
    // requests, or the process may not set the flag.
    bool setImmutable(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QByteArray m_path;
    bool m_immutable = false;
    bool m_held = false;
};

TEST_F(InstallationIdentityFile, AnUnwritableFolderFailsNewNoncesAndStillAnswersKnownOnes)
{
    writeDocument(1, QJsonArray{recordJSON(numbered(1), numbered(11))});
    // Comes after the document is written, since that needs a writable folder. The lock ends with
    // the test body, before the fixture removes its temporary folder.
    const UnwritableFolder locked(QFileInfo(path).absolutePath());
    if (!locked.held())
        GTEST_SKIP() << "this file system cannot make a folder unwritable for root";
    const FileInstallationIdentityProvider identity = provider();

    EXPECT_EQ(identity.installationID(numbered(1)), numbered(11));
    // The second attempt shows that a failed write leaves nothing in memory: an identifier
    // remembered from the first would be answered here without ever having been stored.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            (void)identity.installationID(numbered(2));
            ADD_FAILURE() << "a new nonce was answered without being written";
        } catch (const InstallationIdentityError &error) {
            EXPECT_EQ(error.kind(), InstallationIdentityError::Kind::write);
            EXPECT_FALSE(error.underlying().isEmpty());
        }
    }
    EXPECT_EQ(storedNonces(), std::vector<QUuid>{numbered(1)});
}

TEST_F(InstallationIdentityFile, AFolderThatCannotBeMadeFailsWithWriteAndNoAddressWithStorageUnavailable)
{
    // A plain file where the folder should be: no process can make the folder.
    QFile blocker(folder.filePath(QStringLiteral("TavrelSync")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        (void)provider().installationID(numbered(1));
        ADD_FAILURE() << "answered without a file";
    } catch (const InstallationIdentityError &error) {
        EXPECT_EQ(error.kind(), InstallationIdentityError::Kind::write);
    }

    // Without a path there is nowhere to store the pair, and this has an error kind of its own,
    // apart from a write that failed. Asking twice checks that the failure repeats.
    const FileInstallationIdentityProvider nowhere = provider(std::nullopt);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            (void)nowhere.installationID(numbered(1));
            ADD_FAILURE() << "answered without a file address";
        } catch (const InstallationIdentityError &error) {
            EXPECT_EQ(error.kind(), InstallationIdentityError::Kind::storageUnavailable);
        }
    }
}

TEST_F(InstallationIdentityFile, ConcurrentLookupsOfOneNonceAgreeAndWriteOneRecord)
{
    // Atomic because the generator runs on whichever thread does the lookup; the fixture's plain
    // counter is not made for that.
    std::atomic<int> madeConcurrently{0};
    const FileInstallationIdentityProvider identity(
        path, [&madeConcurrently] { return numbered(2000 + ++madeConcurrently); }, [] { return identityEpoch; });
    std::vector<QUuid> answers(8);
    std::vector<std::thread> threads;
    // The vector already has its full size and each thread writes one element of its own, so the
    // answers need no lock. They are read only after all threads are joined.
    for (std::size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = identity.installationID(numbered(7)); });
    for (std::thread &thread : threads)
        thread.join();
    // Every thread has to get the first identifier generated. A second call of the generator would
    // show as 2002 in an answer or as a count above 1.
    for (const QUuid &answer : answers)
        EXPECT_EQ(answer, numbered(2001));
    EXPECT_EQ(madeConcurrently.load(), 1);
    EXPECT_EQ(storedNonces(), std::vector<QUuid>{numbered(7)});
}

TEST(InstallationIdentityDefaultFile, LivesInTheUsersDataFolder)
{
    const std::optional<QString> path = FileInstallationIdentityProvider::defaultFilePath();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->endsWith(QStringLiteral("/TavrelSync/installation-identity.v1.json"))) << path->toStdString();
    EXPECT_TRUE(path->startsWith(qEnvironmentVariable("XDG_DATA_HOME"))) << "the tests point the data folder elsewhere";
}

} // namespace tavrel::installationidentitytests
