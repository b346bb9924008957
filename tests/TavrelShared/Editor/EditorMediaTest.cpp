/*
 * Checks how images get into the card editor and back out to its page. Pasted or picked bytes pass
 * through EditorMediaCoordinator, which refuses unsuitable ones, stores the rest with the
 * EditorDocumentOwner and then tells the EditorBridge which block to fill.
 * EditorMediaSchemeHandler goes the other way and answers tavrel-media addresses with image bytes
 * and their content type. Decoding and lookups belong on worker threads and storing on the UI
 * thread, so the tests wait through QCoro or the event loop for results. The fakes record what was
 * stored and what the page was told.
 */
#include "Editor/EditorBridge.h"
#include "Editor/EditorDocumentOwner.h"
#include "Editor/EditorMediaCoordinator.h"
#include "Editor/EditorMediaScheme.h"

#include "CardContent/ImageStorage.h"
#include "Media/ImageNormalizer.h"
#include "Media/MediaImageFormat.h"
#include "MediaTestImages.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tavrel {
namespace {

// Records what the coordinator tells the page.
class MediaTestBridge final : public EditorBridge {
public:
    // While set, both image calls throw notReady before they record anything, so a refused call
    // leaves no trace in the lists below.
    bool refuses = false;
    struct Ingested {
        QUuid attachmentID;
        std::optional<QString> altText;
        std::optional<QUuid> replacingBlockID;
    };
    std::vector<Ingested> ingested;
    // The placeholder block and the reason the page was given for its failure.
    std::vector<std::pair<QUuid, std::optional<QString>>> failed;

    // From here to flushDocument() the overrides just complete the interface; the tests read
    // nothing from them.
    std::int64_t documentRevision() const override { return 0; }
    std::optional<EditorSelection> selection() const override { return std::nullopt; }
    void setOnDocumentChanged(DocumentChanged) override {}
    void setOnSelectionChanged(SelectionChanged) override {}
    void setOnRequestImagePicker(ImagePickerRequested) override {}
    void setOnIngestClipboardImage(ClipboardImageIngested) override {}
    void setOnPreviewImage(ImagePreviewRequested) override {}
    void setOnSelectionAction(SelectionActionChosen) override {}
    void setOnError(ErrorReported) override {}
    void setOnReady(Ready) override {}
    void loadDocument(const CardSideDocument &, std::int64_t) override {}
    void initializeSide(EditorSide, const CardSideDocument &, std::int64_t) override {}
    void activateSide(EditorSide) override {}
    QCoro::Task<FlushedEditorDocument> flushDocument() override { co_return FlushedEditorDocument{}; }
    void imageIngested(const QUuid &attachmentID, const std::optional<QString> &altText,
                       const std::optional<QUuid> &replacingBlockID) override
    {
        if (refuses)
            throw EditorBridgeError(EditorBridgeError::Kind::notReady);
        ingested.push_back({attachmentID, altText, replacingBlockID});
    }
    void imageIngestFailed(const QUuid &placeholderBlockID, const std::optional<QString> &reason) override
    {
        if (refuses)
            throw EditorBridgeError(EditorBridgeError::Kind::notReady);
        failed.emplace_back(placeholderBlockID, reason);
    }
    void sendCommand(const EditorCommand &) override {}
    void reset() override {}
};

class MediaTestOwner final : public EditorDocumentOwner {
public:
    // Makes importImage() return no id, which is how an owner reports that it could not store the
    // image.
    bool storeFails = false;
    std::map<QUuid, QByteArray> stored;

    CardSideDocument editorDocument(EditorSide) override { return {}; }
    void editorDidChangeDocument(const CardSideDocument &, EditorSide) override {}
    std::optional<QUuid> importImage(const QByteArray &data) override
    {
        if (storeFails)
            return std::nullopt;
        // Each import gets a new id, even for equal bytes, so the size of the map counts the
        // successful stores.
        const QUuid id = QUuid::createUuid();
        stored.emplace(id, data);
        return id;
    }
    std::optional<QByteArray> imageData(const QUuid &attachmentID) override
    {
        const auto found = stored.find(attachmentID);
        return found == stored.end() ? std::nullopt : std::optional(found->second);
    }
};

class MediaTestPicker final : public EditorMediaPicking {
public:
    // What the next pick returns; an empty value means that no image was chosen.
    std::optional<PickedMediaSource> answer;
    QCoro::Task<std::optional<PickedMediaSource>> pickImage(ImagePickerRequest) override
    {
        // A copy: GCC 12 moves a returned member out of the object.
        std::optional<PickedMediaSource> picked = answer;
        co_return picked;
    }
};

// A PNG of signature, header and end only, declaring the given size: nothing to decode.
QByteArray headerOnlyPng(quint32 width, quint32 height)
{
    // The checksum that ends each PNG chunk, worked out bit by bit: it starts with all bits set
    // and is inverted at the end.
    const auto crc32 = [](const QByteArray &bytes) {
        quint32 crc = 0xFFFFFFFFU;
        for (const char byte : bytes) {
            // The cast matters where char is signed: byte 0x89 would otherwise widen to 0xFFFFFF89
            // and spoil the upper bits.
            crc ^= static_cast<unsigned char>(byte);
            // 0 - (crc & 1) is all ones when the lowest bit is set and zero when it is not, so the
            // polynomial is mixed in only for a set bit.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
        return crc ^ 0xFFFFFFFFU;
    };
    // PNG stores its numbers with the highest byte first: 100,000 is 0x000186A0 and becomes 00 01
    // 86 A0.
    const auto bigEndian = [](quint32 value) {
        const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        return QByteArray(bytes, 4);
    };
    // The length counts the data alone, while the checksum covers the type and the data. A chunk
    // is therefore 12 bytes longer than its data.
    const auto chunk = [&](const char *type, const QByteArray &data) {
        const QByteArray typed = QByteArray(type) + data;
        return bigEndian(quint32(data.size())) + typed + bigEndian(crc32(typed));
    };
    // Width and height take 4 bytes each and the fixed tail 5, which makes the 13 bytes of an IHDR
    // chunk. With the 8-byte signature and an empty IEND the whole file is 8 + 25 + 12 = 45 bytes.
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray::fromHex("0806000000");
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", header) + chunk("IEND", {});
}

// Keeps the worker threads busy until released, so a test decides when background work runs.
class MediaTestHeldWorkers {
public:
    // The thread count is read here, before the body lowers it, so that the destructor can restore
    // it. The pool is the global one, shared with the other tests of the process.
    MediaTestHeldWorkers() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        // With a single thread allowed, one blocked job is enough to hold the pool, and work
        // started later queues behind it.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] { m_gate.acquire(); });
    }
    ~MediaTestHeldWorkers()
    {
        // The order matters: without the release, waitForDone() would never return. Waiting comes
        // before the members go, because the blocked job uses m_gate, and the old thread count
        // comes back last.
        release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }
    void release()
    {
        // Opens the gate once, so the destructor's call does nothing after a test has released the
        // workers itself. The flag is a plain bool, so call this from one thread.
        if (!std::exchange(m_released, true))
            m_gate.release();
    }

private:
    int m_threads;
    // Starts without permits, so the job's acquire() blocks until release() adds one.
    QSemaphore m_gate;
    bool m_released = false;
};

struct EditorMediaCoordinatorTest : ::testing::Test {
    MediaTestBridge bridge;
    MediaTestOwner owner;
    std::shared_ptr<MediaTestPicker> picker = std::make_shared<MediaTestPicker>();
    // Declared after the bridge, owner and picker because members are built in that order and this
    // one is made from them.
    EditorMediaCoordinator coordinator{bridge, owner, picker};
    std::vector<QString> failures;
    int statusCalls = 0;
    QUuid placeholder = QUuid::createUuid();

    void SetUp() override
    {
        coordinator.onFailure = [this](const QString &text) { failures.push_back(text); };
        coordinator.onStatus = [this](std::optional<QString> text) {
            // A status call is expected to carry no text; the tests count these calls to see that
            // a successful import makes exactly one.
            EXPECT_EQ(text, std::nullopt);
            ++statusCalls;
        };
    }
    // Builds a request as the page would send it, with the bytes as Base64 text, always aimed at
    // the fixture's placeholder block.
    ClipboardImageIngestRequest paste(const QByteArray &bytes, const char *mimeType = "image/png") const
    {
        return {placeholder, QString::fromLatin1(mimeType), QString::fromLatin1(bytes.toBase64()), QStringLiteral("Pasted")};
    }
};

TEST_F(EditorMediaCoordinatorTest, PastesAreCheckedInOrderAndEachFailureIsToldOnce)
{
    const QByteArray png = mediatest::pngImage(4, 3);
    struct Case {
        const char *name;
        ClipboardImageIngestRequest request;
        QString failure;
    };
    ClipboardImageIngestRequest lineBreak = paste(png);
    // The bytes are a valid PNG and just the text around them is broken, so this case passes only
    // if decoding is strict about foreign characters.
    lineBreak.dataBase64.insert(4, u'\n');
    const Case cases[] = {
        {"text", paste(png, "text/plain"), EditorMediaCoordinator::notAnImageText()},
        {"line break", lineBreak, EditorMediaCoordinator::clipboardUnreadableText()},
        {"not an image", paste("just words"), EditorMediaCoordinator::unreadableImageText()},
        {"too many pixels", paste(mediatest::pngImage(9000, 9000)), EditorMediaCoordinator::unreadableImageText()},
    };
    // The cases follow the order of the checks: the declared type, then the Base64 text, then the
    // image itself. The last one is a real image, but its 9000 × 9000 = 81,000,000 pixels are too
    // many. Both records are cleared for each case, so one entry in each shows that a failure was
    // told once to the session and once to the page.
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        failures.clear();
        bridge.failed.clear();
        QCoro::waitFor(coordinator.ingestClipboardImage(testCase.request));
        EXPECT_EQ(failures, std::vector{testCase.failure});
        ASSERT_EQ(bridge.failed.size(), 1U);
        EXPECT_EQ(bridge.failed[0].first, placeholder);
        EXPECT_EQ(bridge.failed[0].second, testCase.failure);
    }
    EXPECT_TRUE(owner.stored.empty());

    failures.clear();
    // The type is compared without regard to case.
    QCoro::waitFor(coordinator.ingestClipboardImage(paste(png, "IMAGE/PNG")));
    EXPECT_TRUE(failures.empty());
    // The four failures before this made no status call, so the single one belongs to this paste.
    EXPECT_EQ(statusCalls, 1);
    ASSERT_EQ(bridge.ingested.size(), 1U);
    EXPECT_EQ(bridge.ingested[0].replacingBlockID, placeholder);
    EXPECT_EQ(bridge.ingested[0].altText, QStringLiteral("Pasted"));
    // The stored bytes equal the pasted ones: a small PNG is kept as it came.
    EXPECT_EQ(owner.stored.at(bridge.ingested[0].attachmentID), png);
}

TEST_F(EditorMediaCoordinatorTest, OversizedPastesAreRefusedBeforeDecoding)
{
    // The length is chosen to be just over: 26,666,668 characters are 6,666,667 groups of four,
    // each standing for three bytes, which makes 20,000,001. The asterisk is not a Base64
    // character, so a decoding attempt would give a different message.
    ClipboardImageIngestRequest request = paste({});
    // 20,000,001 bytes of Base64 text that would not even decode: its length alone refuses it.
    request.dataBase64 = QString(26'666'668, u'*');
    QCoro::waitFor(coordinator.ingestClipboardImage(request));
    EXPECT_EQ(failures, std::vector<QString>{QStringLiteral("That image is 20.0 MB. Images up to 20.0 MB can be added to a card.")});
    // Sizes are told in millions of bytes, rounded to one decimal: 23,456,789 becomes 23.5. One
    // byte over the limit therefore reads as 20.0 MB, the same as the limit itself.
    EXPECT_EQ(EditorMediaCoordinator::tooLargeText(23'456'789),
              QStringLiteral("That image is 23.5 MB. Images up to 20.0 MB can be added to a card."));

    // Exactly the limit passes the size check (and fails later as no image).
    failures.clear();
    // This text has 26,666,668 characters too, but 20,000,000 bytes leave two over after the last
    // full three, so it ends in one "=". The size check has to take that padding off, 20,000,001 -
    // 1, or it would refuse an image of exactly the limit.
    QCoro::waitFor(coordinator.ingestClipboardImage(paste(QByteArray(20'000'000, 'x'))));
    EXPECT_EQ(failures, std::vector{EditorMediaCoordinator::unreadableImageText()});
}

TEST_F(EditorMediaCoordinatorTest, AnImageDeclaringTooManyPixelsIsRefusedFromItsHeader)
{
    // Some 80 bytes that declare 100,000 × 100,000 pixels: refused from the header alone, since
    // there are no pixels to decode; the same header with a small size gets through to the store.
    const QByteArray huge = headerOnlyPng(100'000, 100'000);
    ASSERT_LT(huge.size(), 100);
    const std::optional<ImagePixelSize> declared = imagePixelSize(huge);
    // Asserted and not just expected, because the next lines read the value.
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->width, 100'000);
    EXPECT_FALSE(mediaImageFormat::isAcceptableSize(declared->width, declared->height));

    QCoro::waitFor(coordinator.ingestClipboardImage(paste(huge)));
    EXPECT_EQ(failures, std::vector{EditorMediaCoordinator::unreadableImageText()});
    EXPECT_TRUE(owner.stored.empty());

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("huge.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(huge);
    // Closing writes out the buffered bytes, so the coordinator finds the whole file when it opens
    // the path.
    file.close();
    picker->answer = PickedMediaSource::fromFile(QUrl::fromLocalFile(path));
    QCoro::waitFor(coordinator.handleImagePickerRequest({ImagePickerInsertion::block, std::nullopt}));
    // The list was not cleared after the paste, so two equal texts mean one failure for each way
    // in.
    EXPECT_EQ(failures, std::vector(2, EditorMediaCoordinator::unreadableImageText()));
    EXPECT_TRUE(owner.stored.empty());

    QCoro::waitFor(coordinator.ingestClipboardImage(paste(headerOnlyPng(4, 3))));
    EXPECT_EQ(owner.stored.size(), 1U);
}

TEST_F(EditorMediaCoordinatorTest, PastesAreDecodedLaterAndStoredOnTheUiThread)
{
    QThread *const uiThread = QThread::currentThread();
    bool storedOnUiThread = false;
    // An owner that notes which thread stores an image and how often. It reports through a pointer
    // to the test's own flag, since a local struct cannot use the local variables around it.
    struct ThreadNotingOwner final : EditorDocumentOwner {
        QThread *uiThread = nullptr;
        bool *storedOnUiThread = nullptr;
        int stores = 0;
        CardSideDocument editorDocument(EditorSide) override { return {}; }
        void editorDidChangeDocument(const CardSideDocument &, EditorSide) override {}
        std::optional<QUuid> importImage(const QByteArray &) override
        {
            *storedOnUiThread = QThread::currentThread() == uiThread;
            ++stores;
            return QUuid::createUuid();
        }
        std::optional<QByteArray> imageData(const QUuid &) override { return std::nullopt; }
    } noting;
    noting.uiThread = uiThread;
    noting.storedOnUiThread = &storedOnUiThread;
    EditorMediaCoordinator pasting(bridge, noting, picker);

    // The worker threads are held busy, so the paste cannot be decoded until they are let go.
    MediaTestHeldWorkers held;
    // A QCoro task starts running when it is called, so the decode is already queued behind the
    // blocked worker when this returns.
    QCoro::Task<void> ingest = pasting.ingestClipboardImage(paste(mediatest::pngImage(2, 2)));
    // A coordinator gone before its decode ends places nothing.
    auto leaving = std::make_unique<EditorMediaCoordinator>(bridge, noting, picker);
    QCoro::Task<void> orphan = leaving->ingestClipboardImage(paste(mediatest::pngImage(2, 2)));
    // Gives anything wrongly queued for the UI thread its chance to run, so that the zero below
    // means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(noting.stores, 0); // not decoded inside the request call, nor on the UI thread
    // The second coordinator has to go while its decode is still queued. Released first, the
    // workers could finish in time and its image would be stored as well.
    leaving.reset();
    held.release();
    // waitFor() runs an event loop on this thread, which the step back from the worker to the UI
    // thread needs.
    QCoro::waitFor(ingest);
    QCoro::waitFor(orphan);
    // Two pastes but one store and one placed image: the task of the coordinator that is gone
    // still ends, without touching the owner or the bridge.
    EXPECT_EQ(noting.stores, 1);
    EXPECT_TRUE(storedOnUiThread);
    EXPECT_EQ(bridge.ingested.size(), 1U);
}

TEST_F(EditorMediaCoordinatorTest, StoreAndPlacementFailures)
{
    const QByteArray png = mediatest::pngImage(2, 2);
    owner.storeFails = true;
    // The owner gives no id, so the paste ends with the text for an image that was not saved.
    QCoro::waitFor(coordinator.ingestClipboardImage(paste(png)));
    owner.storeFails = false;
    bridge.refuses = true;
    // Now the store works and the bridge throws. The coordinator has to turn that exception into a
    // single message and not let it out of the task.
    QCoro::waitFor(coordinator.ingestClipboardImage(paste(png)));
    EXPECT_EQ(failures, (std::vector{EditorMediaCoordinator::notSavedText(), EditorMediaCoordinator::notPlacedText()}));
    EXPECT_EQ(owner.stored.size(), 1U); // the stored image stays with the owner
}

TEST_F(EditorMediaCoordinatorTest, PickedImages)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Diagram.final.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(mediatest::pngImage(3, 3));
    file.close();
    const QUuid replaced = QUuid::createUuid();

    picker->answer = PickedMediaSource::fromFile(QUrl::fromLocalFile(path));
    QCoro::waitFor(coordinator.handleImagePickerRequest({ImagePickerInsertion::replace, replaced}));
    ASSERT_EQ(bridge.ingested.size(), 1U);
    // Only the last suffix is cut from the file name to make the alternative text, so
    // "Diagram.final.png" gives "Diagram.final".
    EXPECT_EQ(bridge.ingested[0].altText, QStringLiteral("Diagram.final"));
    // A replace request carries the id of the block to replace, and that id reaches the page
    // unchanged.
    EXPECT_EQ(bridge.ingested[0].replacingBlockID, replaced);
    EXPECT_EQ(statusCalls, 1);

    // A file above the limit is refused unread; failures of picked images reach only the session.
    const QString large = folder.filePath(QStringLiteral("large.png"));
    QFile largeFile(large);
    ASSERT_TRUE(largeFile.open(QIODevice::WriteOnly));
    // resize() gives the file its length without any image content. The message about the size,
    // not about an unreadable image, shows that the size is checked first.
    ASSERT_TRUE(largeFile.resize(20'000'001));
    largeFile.close();
    picker->answer = PickedMediaSource::fromFile(QUrl::fromLocalFile(large));
    QCoro::waitFor(coordinator.handleImagePickerRequest({ImagePickerInsertion::block, std::nullopt}));
    EXPECT_EQ(failures, std::vector{EditorMediaCoordinator::tooLargeText(20'000'001)});
    EXPECT_TRUE(bridge.failed.empty());

    failures.clear();
    // Choosing nothing is not a failure: no text is shown and no image is placed.
    picker->answer = std::nullopt;
    QCoro::waitFor(coordinator.handleImagePickerRequest({ImagePickerInsertion::block, std::nullopt}));
    // The fixture gives up its pointer to the picker; a request after that has to end just as
    // quietly.
    picker.reset();
    QCoro::waitFor(coordinator.handleImagePickerRequest({ImagePickerInsertion::block, std::nullopt}));
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(bridge.ingested.size(), 1U);
}

TEST(EditorMediaScheme, AttachmentsAreNamedByAStrictUuidInTheLastPathComponent)
{
    const QUuid id = QUuid::fromString(u"3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    struct Case {
        const char *url;
        bool names;
    };
    const Case cases[] = {
        {"tavrel-media://attachment/3F2504E0-4F89-41D3-9A0C-0305E82C3301", true},
        {"tavrel-media:///a/b/3f2504e0-4f89-41d3-9a0c-0305e82c3301?x=1#y", true},
        {"tavrel-media:///3f2504e0%2D4f89%2D41d3%2D9a0c%2D0305e82c3301", true},
        {"tavrel-media://3f2504e0-4f89-41d3-9a0c-0305e82c3301", false},
        {"tavrel-media:///{3f2504e0-4f89-41d3-9a0c-0305e82c3301}", false},
        {"tavrel-media:///3f2504e04f8941d39a0c0305e82c3301", false},
        {"tavrel-media:///..%2F3f2504e0-4f89-41d3-9a0c-0305e82c3301", false},
        {"tavrel-media:///3f2504e0-4f89-41d3-9a0c-0305e82c3301.png", false},
    };
    // The id has to be the whole last path component. Capitals, encoded hyphens, a query and a
    // fragment do no harm. Refused are an id in the place of the host, in braces, without hyphens,
    // with an encoded slash in front or with a suffix.
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.url);
        const auto found = EditorMediaSchemeHandler::attachmentID(QUrl(QString::fromLatin1(testCase.url)));
        EXPECT_EQ(found, testCase.names ? std::optional(id) : std::nullopt);
    }
}

TEST(EditorMediaScheme, ContentTypesComeFromTheLeadingBytes)
{
    struct Case {
        QByteArray bytes;
        const char *type;
    };
    const Case cases[] = {
        {QByteArray::fromHex("474946383961"), "image/gif"},
        {QByteArray::fromHex("ffd8ffe0"), "image/jpeg"},
        {QByteArray::fromHex("89504e470d0a1a0a"), "image/png"},
        {QByteArray("RIFF0000WEBP"), "application/octet-stream"},
        {QByteArray::fromHex("ff"), "application/octet-stream"},
        {QByteArray(), "application/octet-stream"},
    };
    // Kinds that are not recognised, WebP among them, get the general binary type. The single byte
    // and the empty array check that short data is compared without reading past its end.
    for (const Case &testCase : cases)
        EXPECT_EQ(EditorMediaSchemeHandler::mimeType(testCase.bytes), QByteArray(testCase.type));
}

TEST(EditorMediaScheme, RequestsAreAnsweredLaterAndOffTheUiThread)
{
    const QUuid known = QUuid::createUuid();
    QThread *const uiThread = QThread::currentThread();
    // Atomic because the lookup writes it on another thread while the test runs. The lookup holds
    // this and the two locals above by reference, so they have to outlive the requests.
    std::atomic<bool> lookedUpOnUiThread = false;
    const auto handler = EditorMediaSchemeHandler::offMainThread([&](QUuid attachmentID) -> std::optional<QByteArray> {
        lookedUpOnUiThread = QThread::currentThread() == uiThread;
        if (attachmentID != known)
            return std::nullopt;
        // Five bytes are enough here: the first four are those of a PNG, and the reply is typed
        // image/png from them.
        return QByteArray::fromHex("89504e4701");
    });
    QObject context;
    std::vector<std::optional<EditorMediaReply>> replies;
    // Appends to a plain vector without a lock, so the replies have to arrive on this thread,
    // through the event loop run below.
    const auto record = [&replies](std::optional<EditorMediaReply> reply) { replies.push_back(std::move(reply)); };
    handler.start(QUrl(QStringLiteral("tavrel-media:///") + known.toString(QUuid::WithoutBraces)), &context, record);
    handler.start(QUrl(QStringLiteral("tavrel-media:///") + QUuid::createUuid().toString(QUuid::WithoutBraces)), &context, record);
    EXPECT_TRUE(replies.empty()); // never answered inside the request call
    // Ten seconds at most, so a reply that never comes fails the test and does not hang it.
    const QDeadlineTimer deadline(10'000);
    while (replies.size() < 2 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
    ASSERT_EQ(replies.size(), 2U);
    EXPECT_FALSE(lookedUpOnUiThread);
    // The two lookups may finish in either order. Sorting puts the reply with a value first,
    // because true is greater than false.
    std::sort(replies.begin(), replies.end(), [](const auto &lhs, const auto &rhs) { return lhs.has_value() > rhs.has_value(); });
    EXPECT_EQ(replies[0], (EditorMediaReply{QByteArrayLiteral("image/png"), QByteArray::fromHex("89504e4701")}));
    EXPECT_EQ(replies[1], std::nullopt);
}

// Image files that note the thread of every read.
class ThreadNotingImageFiles final : public ImageStorage {
public:
    std::map<QString, QByteArray> files;
    std::atomic<int> reads = 0;
    // Set once and never cleared, so a single read on the wrong thread is enough to fail the test.
    std::atomic<bool> readOnUiThread = false;
    // Takes the thread that builds the object as the UI thread, so create it in the test body and
    // not on a worker.
    QThread *uiThread = QThread::currentThread();

protected:
    void storeImage(const QByteArray &data, const QString &identifier) override { files[identifier] = data; }
    std::optional<QByteArray> fetchImage(const QString &identifier) override
    {
        // Counted before the search, so a read that finds nothing counts too.
        ++reads;
        if (QThread::currentThread() == uiThread)
            readOnUiThread = true;
        const auto found = files.find(identifier);
        return found == files.end() ? std::nullopt : std::optional(found->second);
    }
    void removeImage(const QString &identifier) override { files.erase(identifier); }
    bool containsImage(const QString &identifier) override { return files.contains(identifier); }
};

// Both a QObject and a document owner, the two sides weakEditorImageFiles is given here. It counts
// reads made through the owner, which should not happen when the image files are asked directly.
class ImageFilesTestOwner final : public QObject, public EditorDocumentOwner {
public:
    int ownerReads = 0;
    CardSideDocument editorDocument(EditorSide) override { return {}; }
    void editorDidChangeDocument(const CardSideDocument &, EditorSide) override {}
    std::optional<QUuid> importImage(const QByteArray &) override { return std::nullopt; }
    std::optional<QByteArray> imageData(const QUuid &) override
    {
        ++ownerReads;
        return std::nullopt;
    }
};

TEST(EditorMediaScheme, EditorsReadImageFilesOffTheUiThreadWhileTheirOwnerLives)
{
    auto files = std::make_shared<ThreadNotingImageFiles>();
    const QUuid known = QUuid::createUuid();
    const QByteArray png = QByteArray::fromHex("89504e4702");
    // The map compares identifiers exactly, so the image is saved under the lower-case UUID
    // without braces that the lookup asks for.
    files->saveImage(png, known.toString(QUuid::WithoutBraces).toLower());
    auto owner = std::make_unique<ImageFilesTestOwner>();
    const EditorMediaSchemeHandler handler(weakEditorImageFiles(*owner, files));

    const std::optional<EditorMediaReply> found =
        QCoro::waitFor(handler.answer(QUrl(QStringLiteral("tavrel-media:///") + known.toString(QUuid::WithoutBraces))));
    const std::optional<EditorMediaReply> missing =
        QCoro::waitFor(handler.answer(QUrl(QStringLiteral("tavrel-media:///") + QUuid::createUuid().toString(QUuid::WithoutBraces))));
    EXPECT_EQ(found, (EditorMediaReply{QByteArrayLiteral("image/png"), png}));
    EXPECT_EQ(missing, std::nullopt);
    // One read for the image that exists and one for the id that does not.
    EXPECT_EQ(files->reads, 2);
    EXPECT_FALSE(files->readOnUiThread);
    EXPECT_EQ(owner->ownerReads, 0); // the owner and its store are not asked off their thread

    // Once the owner is gone nothing is read; without image files nothing is answered.
    owner.reset();
    EXPECT_EQ(QCoro::waitFor(handler.answer(QUrl(QStringLiteral("tavrel-media:///") + known.toString(QUuid::WithoutBraces)))),
              std::nullopt);
    // Still two: with the owner gone the request is turned away before the files are asked,
    // although they still hold the image.
    EXPECT_EQ(files->reads, 2);
    ImageFilesTestOwner another;
    const EditorMediaSchemeHandler noFiles(weakEditorImageFiles(another, nullptr));
    EXPECT_EQ(QCoro::waitFor(noFiles.answer(QUrl(QStringLiteral("tavrel-media:///") + known.toString(QUuid::WithoutBraces)))),
              std::nullopt);
}

} // namespace
} // namespace tavrel
