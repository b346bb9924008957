// The in-memory ZIP functions: what a written archive holds (and that unzip accepts it), which
// entries reading keeps, the typed failures, and the size limits on declared and inflated bytes.

#include "Interchange/ZipArchive.h"

#include "Interchange/InterchangeAssets.h"
#include "RawZipBuilder.h"
#include "ThrownError.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace tavrel;
using tavrel::ziptest::RawZipBuilder;
using tavrel::ziptest::RawZipEntry;

namespace {

// The fallback is an error that none of these tests looks for, so it cannot be mistaken for the
// expected one.
InterchangeError zipInterchangeFailure(const std::function<void()> &action)
{
    return tavrel::testing::errorThrownBy<InterchangeError>(action, InterchangeError::unknownFormat());
}

// One error for three limits: the sizes entries declare, the bytes really inflated and the number
// of entries. A change of its wording has to be made here as well.
const InterchangeError archiveTooLarge = InterchangeError::malformed(QStringLiteral("Archive is too large to import"));

} // namespace

TEST(ZipArchive, WritesEntriesInOrderAndReadsThemBack)
{
    QByteArray large(200'000, '\0');
    // Fills the entry with values from 0 to 250 that repeat every 251 bytes: index 1 gives 138 and
    // index 2 gives 25. A block that is lost or moved would therefore usually show.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 7919) % 251);
    // The second path sorts after the third, so the order read back is that of writing and not of
    // the alphabet. The last entry has no bytes and must still be listed.
    const ZipEntryList entries{{QStringLiteral("manifest.json"), QByteArrayLiteral("{}")},
                               {QStringLiteral("assets/b.png"), large},
                               {QStringLiteral("assets/a.bin"), QByteArray()}};
    const QByteArray archive = makeZipArchive(entries);

    const ZipArchiveView view = ZipArchiveView::open(archive);
    QStringList paths;
    for (const ZipArchiveView::Entry &entry : view.entries())
        paths.append(entry.path);
    EXPECT_EQ(paths, (QStringList{"manifest.json", "assets/b.png", "assets/a.bin"})) << "no directory entries";

    const QHash<QString, QByteArray> files = readZipArchive(archive);
    // Needed before the loop: looking up an absent path gives an empty array, which would pass for
    // the entry that is empty on purpose.
    ASSERT_EQ(files.size(), 3);
    for (const auto &[path, bytes] : entries)
        EXPECT_EQ(files.value(path), bytes) << path.toStdString();
}

TEST(ZipArchive, WrittenArchivesPassUnzipTest)
{
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    // The program is optional on a test machine, so its absence skips the test instead of failing
    // it.
    if (unzip.isEmpty())
        GTEST_SKIP() << "unzip is not installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("deck.tavreldeck")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(makeZipArchive({{QStringLiteral("manifest.json"), QByteArray(50'000, 'm')},
                               {QStringLiteral("assets/x.png"), QByteArrayLiteral("\x89PNG\r\n")}}));
    // Writes out what is still buffered, so that the other process finds the complete archive.
    file.close();

    QProcess process;
    // With this option unzip checks each entry's data against its checksum and extracts nothing.
    process.start(unzip, {QStringLiteral("-t"), file.fileName()});
    // Also false when the program could not be started. The exit code below means something only
    // after the process has finished, so the test stops here otherwise.
    ASSERT_TRUE(process.waitForFinished(30'000));
    const QByteArray output = process.readAllStandardOutput();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("No errors detected")) << output.toStdString();
}

// Five entries go in and two come out: the directory and the link are dropped, and the two entries
// of one path count as one. The octal modes are Unix file modes, where 0120000 marks a symbolic
// link and 0100000 a regular file; a link's content is merely its target's path.
TEST(ZipArchive, KeepsOnlyPlainFilesAndTheLastOfARepeatedPath)
{
    const QByteArray archive = RawZipBuilder()
                                   .file("assets/", {})
                                   .file("a.txt", "first")
                                   .unixEntry("link", "/etc/passwd", 0120777)
                                   .unixEntry("plain", "unix file", 0100644)
                                   .file("a.txt", "second")
                                   .build();
    const QHash<QString, QByteArray> files = readZipArchive(archive);
    EXPECT_EQ(files.keys().size(), 2);
    EXPECT_EQ(files.value(QStringLiteral("a.txt")), "second");
    EXPECT_EQ(files.value(QStringLiteral("plain")), "unix file");
    EXPECT_FALSE(files.contains(QStringLiteral("link")));
}

TEST(ZipArchive, NamesStayExactKeysAndNeverResolveAsPaths)
{
    // The third name needs its length given: 13 characters, a zero byte and 4 more make 18.
    // Without the length the name would end at the zero byte and become exactly the plain one this
    // test says is absent.
    const QByteArray archive = RawZipBuilder()
                                   .file("../manifest.json", "up")
                                   .file("/manifest.json", "absolute")
                                   .file(QByteArray("manifest.json\0.exe", 18), "nul")
                                   .file("dir/../manifest.json", "dotted")
                                   .build();
    ZipArchiveView view = ZipArchiveView::open(archive);
    EXPECT_FALSE(view.contains(QStringLiteral("manifest.json")));
    // An unknown name gives no value, which a caller can tell apart from an entry that is there
    // but empty.
    EXPECT_EQ(view.inflate(QStringLiteral("manifest.json")), std::nullopt);
    EXPECT_EQ(view.inflate(QStringLiteral("../manifest.json")), QByteArray("up"));
    EXPECT_EQ(view.inflate(QStringLiteral("/manifest.json")), QByteArray("absolute"));
}

TEST(ZipArchive, ANameThatBeginsWithAByteOrderMarkIsNotTheNameWithout)
{
    const QString marked = QStringLiteral("\uFEFFCells.csv");
    // If the mark were dropped while names are decoded, both entries would share one path and the
    // later would replace the earlier, leaving one file instead of two.
    const QByteArray archive = makeZipArchive({{QStringLiteral("Cells.csv"), "plain"}, {marked, "marked"}});
    const QHash<QString, QByteArray> files = readZipArchive(archive);
    EXPECT_EQ(files.size(), 2);
    EXPECT_EQ(files.value(QStringLiteral("Cells.csv")), "plain");
    EXPECT_EQ(files.value(marked), "marked");
}

TEST(ZipArchive, RejectsWhatIsNoArchive)
{
    // The last item is a real archive cut after 30 bytes, the length of a local file header before
    // its name. The directory at the end of the archive is gone, so the start alone must not be
    // enough.
    const QByteArray junk[] = {QByteArray(), QByteArrayLiteral("not a zip at all"), QByteArray(4096, '\x50'),
                               RawZipBuilder().file("a", "b").build().left(30)};
    for (const QByteArray &data : junk) {
        EXPECT_EQ(zipInterchangeFailure([&] { (void)readZipArchive(data); }),
                  InterchangeError::malformed(QStringLiteral("Not a valid archive")))
            << data.size() << " bytes";
    }
    EXPECT_EQ(InterchangeError::malformed(QStringLiteral("Not a valid archive")).errorDescription(),
              QStringLiteral("This file could not be read: Not a valid archive"));
}

TEST(ZipArchive, ACorruptEntryIsAChecksumErrorWhileOthersStillInflate)
{
    // The second entry's bytes are whole, but the checksum stored with them is not theirs, so the
    // fault can be found only by reading the entry.
    const QByteArray archive = RawZipBuilder()
                                   .file("good", "intact bytes")
                                   .withCrc("bad", "flipped", 0x12345678U)
                                   .build();
    try {
        (void)readZipArchive(archive);
        FAIL() << "read a corrupt entry";
    } catch (const ZipArchiveError &error) {
        // This is the archive's own error type and not the import error used elsewhere, hence the
        // separate catch and the check of its kind.
        EXPECT_EQ(error.kind(), ZipArchiveError::Kind::checksumMismatch);
        EXPECT_FALSE(error.description().isEmpty());
        EXPECT_EQ(error.userDescription(), error.description());
    }
    // Opening still works, because an entry's checksum is compared when that entry is inflated.
    // One bad entry therefore spoils reading everything at once but not reading the others singly.
    ZipArchiveView view = ZipArchiveView::open(archive);
    EXPECT_EQ(view.inflate(QStringLiteral("good")), QByteArray("intact bytes"));
}

// Shows the three ranges of the default rule: at least 64 MiB, then 200 times the archive's size,
// and at most 2048 MiB. At 100,000 bytes the product is 20,000,000, still under the free amount; 5
// MiB gives 1000 MiB; 20 MiB would give 4000 and is capped.
TEST(ZipArchive, AllowanceGrowsWithTheArchivePastTheFreeAmount)
{
    const ZipReadLimits limits;
    const std::int64_t mib = std::int64_t{1} << 20;
    const struct {
        std::int64_t archive;
        std::int64_t allowance;
    } cases[] = {{0, 64 * mib}, {100'000, 64 * mib}, {mib, 200 * mib}, {5 * mib, 1000 * mib},
                 {20 * mib, 2048 * mib}, {std::int64_t{1} << 40, 2048 * mib}};
    for (const auto &c : cases)
        EXPECT_EQ(limits.totalAllowance(c.archive), c.allowance) << c.archive;
}

TEST(ZipArchive, ADeclaredSizePastTheLimitsFailsBeforeInflating)
{
    // About 100 KB on disk, declaring 10 GiB for its one entry.
    const QByteArray tenGiB = RawZipBuilder()
                                  .declaring("manifest.json", QByteArray(100'000, 'x'), std::uint64_t{10} << 30)
                                  .build();
    // Opening alone must throw. The sizes in the headers are enough to refuse the archive, before
    // any entry is asked for.
    EXPECT_EQ(zipInterchangeFailure([&] { (void)ZipArchiveView::open(tenGiB); }), archiveTooLarge);

    // Each entry within bounds, their sum past 64 MiB for a tiny archive.
    RawZipBuilder many;
    // Two of these would declare 60 MiB and fit; the third brings the sum to 90 MiB. Each really
    // holds a single byte, so only the declared sizes can cause the failure.
    for (int i = 0; i < 3; ++i)
        many.declaring(QByteArray::number(i), "x", std::uint64_t{30} << 20);
    EXPECT_EQ(zipInterchangeFailure([&] { (void)readZipArchive(many.build()); }), archiveTooLarge);

    ZipReadLimits fewEntries;
    // The maximum itself is allowed: three entries fail with a maximum of 2 and pass with 3.
    fewEntries.maximumEntryCount = 2;
    const QByteArray three = RawZipBuilder().file("a", "1").file("b", "2").file("c", "3").build();
    EXPECT_EQ(zipInterchangeFailure([&] { (void)readZipArchive(three, fewEntries); }), archiveTooLarge);
    fewEntries.maximumEntryCount = 3;
    EXPECT_EQ(readZipArchive(three, fewEntries).size(), 3);
}

TEST(ZipArchive, AHeaderThatUnderstatesItsSizeFailsOnceInflationPassesTheLimit)
{
    // 70 MiB of zeros deflate to some 70 KB, so the allowance stays at the free 64 MiB.
    const QByteArray archive = RawZipBuilder()
                                   .declaring("bomb", QByteArray(70 << 20, '\0'), 100, true)
                                   .build();
    // Guards the premise. At 200 times its size, an archive of 200,000 bytes would be allowed
    // 40,000,000, below the free 64 MiB, so it is the free amount that the 70 MiB run into.
    ASSERT_LT(archive.size(), 200'000);
    try {
        (void)readZipArchive(archive);
        ADD_FAILURE() << "inflated 70 MiB from a tiny archive";
    } catch (const InterchangeError &error) {
        EXPECT_EQ(error, archiveTooLarge);
    } catch (const ZipArchiveError &error) {
        // The declared 100 bytes are wrong too, and the library could object to that first. The
        // test insists that the limit is what ends the inflation.
        ADD_FAILURE() << "stopped by the library, not the limit: " << error.what();
    }
}

TEST(ZipArchive, ChunkedInflationHandsOnTheWholeEntryUnderTheSameLimits)
{
    QByteArray large(100'000, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 31) % 253);
    ZipArchiveView view = ZipArchiveView::open(makeZipArchive({{QStringLiteral("big"), large}}));
    QByteArray gathered;
    int chunks = 0;
    // The result tells whether the entry exists; its bytes reach the caller only through the
    // callback. Pieces are appended as they come, so a wrong order or a gap would make the
    // comparison below fail.
    EXPECT_TRUE(view.inflateInto(QStringLiteral("big"), [&](const char *bytes, qsizetype size) {
        gathered.append(bytes, size);
        ++chunks;
    }));
    EXPECT_EQ(gathered, large);
    EXPECT_GT(chunks, 1) << "handed on in pieces, never gathered whole";
    // For a name that is not there the callback may not run at all, not even with zero bytes.
    EXPECT_FALSE(view.inflateInto(QStringLiteral("missing"), [](const char *, qsizetype) { ADD_FAILURE(); }));

    ZipArchiveView bomb = ZipArchiveView::open(
        RawZipBuilder().declaring("bomb", QByteArray(70 << 20, '\0'), 100, true).build());
    // Counts what was handed on before the error. The limit must hold for the receiver as well: of
    // the 73,400,320 bytes it may have seen at most 67,108,864, so the piece that crosses the
    // limit is not passed on.
    std::int64_t consumed = 0;
    EXPECT_EQ(zipInterchangeFailure([&] {
                  bomb.inflateInto(QStringLiteral("bomb"), [&](const char *, qsizetype size) { consumed += size; });
              }),
              archiveTooLarge);
    EXPECT_LE(consumed, std::int64_t{64} << 20);
}

// An asset's bytes left in the archive are inflated again whenever they are read: the same entry
// costs the allowance once, so an archive the preview could read is never too large for the apply.
TEST(ZipArchive, AnEntryInflatedAgainCountsAgainstTheAllowanceOnce)
{
    QByteArray bytes(400, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131) % 251);
    // With a ratio of 1 the archive's own size sets no higher allowance, so the free 1000 bytes
    // apply. Both entries once make 800; three reads of one and a read of the other would make
    // 1600 if each were counted.
    ZipReadLimits limits;
    limits.freeTotalBytes = 1000;
    limits.ratioLimit = 1;
    const QByteArray archive = makeZipArchive({{QStringLiteral("a"), bytes}, {QStringLiteral("b"), bytes}});
    ASSERT_EQ(limits.totalAllowance(archive.size()), 1000) << "room for each entry once, not for three reads";

    ZipArchiveView view = ZipArchiveView::open(archive, limits);
    for (int read = 0; read < 3; ++read)
        EXPECT_EQ(view.inflate(QStringLiteral("a")), bytes) << "read " << read;
    // Passes only if the three reads before it used up 400 bytes together and not 1200.
    EXPECT_EQ(view.inflate(QStringLiteral("b")), bytes);

    const auto shared = std::make_shared<SharedZipArchive>(ZipArchiveView::open(archive, limits));
    const InterchangeError failure = InterchangeError::malformed(QStringLiteral("gone"));
    // Holds the entry's source and its size in place of the bytes, so each read below inflates the
    // entry again from the shared archive.
    const InterchangeAssetBytes deferred(shared->entrySource(QStringLiteral("a"), bytes.size(), failure), bytes.size());
    for (int read = 0; read < 3; ++read)
        EXPECT_EQ(deferred.read(), bytes) << "read " << read;
    EXPECT_TRUE(deferred == InterchangeAssetBytes(bytes)) << "equal bytes however each side keeps them";
    EXPECT_EQ(shared->inflate(QStringLiteral("b")), bytes);
}

// Threads inflating side by side from one shared archive get what a view alone gives, entry by
// entry: the bytes, or the same typed failure for a wrong checksum or a size the headers misstate.
TEST(ZipArchive, ASharedArchiveGivesOnEveryThreadWhatItsViewGives)
{
    QByteArray noise(50'000, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * i * 7 + i / 13) % 251);
    // Pairs each way of storing with each fault. All entries but the empty one really hold 50,000
    // bytes, so the declared 1,000 is too small and 60,000 too large. Everything together stays
    // far below the free allowance, which keeps the size limits out of the comparison.
    const QByteArray archive = RawZipBuilder()
                                   .file("stored", noise)
                                   .add(RawZipEntry{"deflated", noise, true, {}, {}, {}})
                                   .add(RawZipEntry{"deflated, wrong checksum", noise, true, {}, 0x12345678U, {}})
                                   .withCrc("stored, wrong checksum", noise, 0x12345678U)
                                   .declaring("deflated, understated", noise, 1'000, true)
                                   .declaring("deflated, overstated", noise, 60'000, true)
                                   .declaring("stored, understated", noise, 1'000)
                                   .add(RawZipEntry{"deflated, empty", {}, true, {}, {}, {}})
                                   .build();
    // The checks below address the first three names by position, so they must stay in this order.
    // The last one is in no entry and covers the lookup that finds nothing.
    const QStringList names{"stored", "deflated", "deflated, wrong checksum", "stored, wrong checksum",
                            "deflated, understated", "deflated, overstated", "stored, understated",
                            "deflated, empty", "missing"};
    // Turns every outcome into text so that bytes, errors and absence can be compared alike. An
    // empty entry gives an empty text and a missing one a word, so the two stay distinct.
    const auto outcome = [](const std::function<std::optional<QByteArray>()> &inflate) -> QString {
        try {
            const std::optional<QByteArray> bytes = inflate();
            return bytes ? QString::fromLatin1(bytes->toBase64()) : QStringLiteral("none");
        } catch (const ZipArchiveError &error) {
            return QStringLiteral("archive error %1").arg(static_cast<int>(error.kind()));
        } catch (const InterchangeError &error) {
            return error.errorDescription();
        }
    };
    QStringList alone;
    ZipArchiveView view = ZipArchiveView::open(archive);
    for (const QString &name : names)
        alone.append(outcome([&] { return view.inflate(name); }));
    // These three make sure the reference itself is sound: if the view alone failed on every
    // entry, the threads would agree with it and prove nothing.
    ASSERT_EQ(alone.at(1), QString::fromLatin1(noise.toBase64()));
    ASSERT_EQ(alone.at(0), alone.at(1));
    ASSERT_NE(alone.at(2), alone.at(1)) << "a wrong checksum fails";

    const auto shared = std::make_shared<SharedZipArchive>(ZipArchiveView::open(archive));
    constexpr int threadCount = 6;
    // Sized before the threads start, so the vector never moves its elements while they run. Each
    // thread writes to its own list only.
    std::vector<QStringList> seen(threadCount);
    {
        // The block ends the life of the threads, and a jthread joins when it is destroyed. The
        // lists are compared only after that.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < threadCount; ++thread) {
            // The thread number is captured by value because the loop goes on changing its
            // variable; the rest is shared by reference and outlives the threads.
            threads.emplace_back([&, thread] {
                QStringList &mine = seen[static_cast<std::size_t>(thread)];
                for (int round = 0; round < 3; ++round) {
                    for (qsizetype at = 0; at < names.size(); ++at) {
                        // Each thread starts at another entry, so threads meet on every one.
                        const QString &name = names.at((at + thread) % names.size());
                        mine.append(outcome([&] { return shared->inflate(name); }));
                    }
                }
            });
        }
    }
    for (int thread = 0; thread < threadCount; ++thread) {
        for (qsizetype at = 0; at < seen[static_cast<std::size_t>(thread)].size(); ++at) {
            // Undoes the shifted start to find the entry a result belongs to. For thread 2 and
            // position 10 of nine names: 10 % 9 is 1, plus 2 is 3, the stored entry with the wrong
            // checksum.
            const qsizetype entry = (at % names.size() + thread) % names.size();
            EXPECT_EQ(seen[static_cast<std::size_t>(thread)].at(at), alone.at(entry))
                << "thread " << thread << ": " << names.at(entry).toStdString();
        }
    }
}

// Entries inflated side by side share one allowance. Two entries declare their sizes truly and a
// third understates its own: either the two are read, or the third, never more than the allowance.
TEST(ZipArchive, EntriesInflatedSideBySideShareOneAllowance)
{
    const auto noise = [](qsizetype size, int seed) {
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131 + seed) % 251);
        return bytes;
    };
    ZipReadLimits limits;
    limits.freeTotalBytes = 1000;
    // A ratio of 0 takes the archive's size out of the rule, so the allowance is 1000 however well
    // the entries compress.
    limits.ratioLimit = 0;
    // The declared sizes add up to 900, so the archive opens. The real ones are 400, 400 and 700:
    // the first two fit together with 800, but the third with either of them makes 1100.
    const QByteArray archive = RawZipBuilder()
                                   .add(RawZipEntry{"a", noise(400, 1), true, {}, {}, {}})
                                   .add(RawZipEntry{"b", noise(400, 2), true, {}, {}, {}})
                                   .declaring("c", noise(700, 3), 100, true)
                                   .build();
    ASSERT_EQ(limits.totalAllowance(archive.size()), 1000);
    // Which thread gets ahead differs from run to run, so the race is repeated. Each attempt needs
    // a new shared archive, since what has been read stays counted in the old one.
    for (int attempt = 0; attempt < 20; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto shared = std::make_shared<SharedZipArchive>(ZipArchiveView::open(archive, limits));
        std::vector<std::optional<QByteArray>> read(3);
        std::vector<bool> tooLarge(3, false);
        {
            std::vector<std::jthread> threads;
            for (int entry = 0; entry < 3; ++entry) {
                threads.emplace_back([&, entry] {
                    try {
                        read[static_cast<std::size_t>(entry)] = shared->inflate(QString(QChar(u'a' + entry)));
                    } catch (const InterchangeError &error) {
                        // Only the limit's own error counts. Any other import error leaves the
                        // flag false and fails the check further down.
                        tooLarge[static_cast<std::size_t>(entry)] = error == archiveTooLarge;
                    }
                });
            }
        }
        QString readNames;
        for (int entry = 0; entry < 3; ++entry) {
            if (read[static_cast<std::size_t>(entry)]) {
                readNames.append(QChar(u'a' + entry));
                // Entry 0 has seed 1, entry 1 seed 2 and entry 2 seed 3, so the bytes of one entry
                // cannot pass for those of another.
                EXPECT_EQ(*read[static_cast<std::size_t>(entry)], noise(entry == 2 ? 700 : 400, entry + 1));
                // At this point the allowance may be nearly used up, so a second count of the same
                // entry would make this read fail.
                EXPECT_EQ(shared->inflate(QString(QChar(u'a' + entry))), read[static_cast<std::size_t>(entry)])
                    << "read again, counted once";
            } else {
                EXPECT_TRUE(tooLarge[static_cast<std::size_t>(entry)]);
            }
        }
        // Rules out both ways of going wrong: more than the allowance read, such as the third
        // entry beside another, and entries turned away although they fit, such as only one of the
        // first two.
        EXPECT_TRUE(readNames == u"ab" || readNames == u"c") << readNames.toStdString();
    }
}

// An archive read from its file gives what the same bytes in memory give, under the same limits; a
// file that is missing, empty or no archive fails as bytes that are no archive do.
TEST(ZipArchive, AnArchiveReadFromItsFileGivesWhatItsBytesGive)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Returns the path only after the file object is gone and the file is closed, so the archive
    // code finds all its bytes on disk.
    const auto written = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return file.fileName();
    };

    const QByteArray archive = RawZipBuilder()
                                   .file("collection.anki2", QByteArray(300'000, 'c'))
                                   .file("0", "image bytes")
                                   .withCrc("1", "flipped", 0x12345678U)
                                   .build();
    ZipArchiveView fromFile = ZipArchiveView::openFile(written(QStringLiteral("deck.apkg"), archive));
    ZipArchiveView fromBytes = ZipArchiveView::open(archive);
    ASSERT_EQ(fromFile.entries().size(), 3);
    for (qsizetype index = 0; index < fromFile.entries().size(); ++index) {
        EXPECT_EQ(fromFile.entries()[index].path, fromBytes.entries()[index].path);
        EXPECT_EQ(fromFile.entries()[index].declaredSize, fromBytes.entries()[index].declaredSize);
    }
    EXPECT_EQ(fromFile.inflate(QStringLiteral("collection.anki2")), QByteArray(300'000, 'c'));
    EXPECT_EQ(fromFile.inflate(QStringLiteral("0")), QByteArray("image bytes"));
    // There are entries named 0 and 1 but none named 2, so the file-backed view must also answer
    // with no value and not with an error.
    EXPECT_EQ(fromFile.inflate(QStringLiteral("2")), std::nullopt);
    try {
        (void)fromFile.inflate(QStringLiteral("1"));
        ADD_FAILURE() << "read a corrupt entry from the file";
    } catch (const ZipArchiveError &error) {
        EXPECT_EQ(error.kind(), ZipArchiveError::Kind::checksumMismatch);
    }

    // The limits count the file's size as they count the bytes'.
    const QByteArray tenGiB = RawZipBuilder()
                                  .declaring("manifest.json", QByteArray(100'000, 'x'), std::uint64_t{10} << 30)
                                  .build();
    EXPECT_EQ(zipInterchangeFailure([&] { (void)ZipArchiveView::openFile(written(QStringLiteral("big.apkg"), tenGiB)); }),
              archiveTooLarge);
    // The headers declare just 100 bytes, so this file opens without complaint. The limit has to
    // act while the entry is inflated from disk.
    const QByteArray bomb = RawZipBuilder().declaring("bomb", QByteArray(70 << 20, '\0'), 100, true).build();
    ZipArchiveView bombView = ZipArchiveView::openFile(written(QStringLiteral("bomb.apkg"), bomb));
    EXPECT_EQ(zipInterchangeFailure([&] { (void)bombView.inflate(QStringLiteral("bomb")); }), archiveTooLarge);

    // The first path is never written, so opening the file itself fails; the others open but hold
    // no archive. All four must give the same error, so a caller need not check beforehand that
    // the file exists.
    const QString noArchives[] = {folder.filePath(QStringLiteral("missing.apkg")),
                                  written(QStringLiteral("empty.apkg"), QByteArray()),
                                  written(QStringLiteral("text.apkg"), QByteArrayLiteral("not a zip at all")),
                                  written(QStringLiteral("cut.apkg"), archive.left(30))};
    for (const QString &path : noArchives) {
        EXPECT_EQ(zipInterchangeFailure([&] { (void)ZipArchiveView::openFile(path); }),
                  InterchangeError::malformed(QStringLiteral("Not a valid archive")))
            << path.toStdString();
    }
}
