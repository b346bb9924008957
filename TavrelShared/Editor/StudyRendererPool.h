#pragma once

// The long-lived card reader hosts of the review screens (one for fronts, one for backs and a spare
// front that draws the next question ahead, each made on first use) and the media prefetcher that answers their image requests. Main thread; only the
// prefetcher is shared with other threads.

#include "Editor/CardReaderHostFactory.h"
#include "Editor/RichCardReaderHost.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QThreadPool;

namespace tavrel {

class ImageStorage;
class StudyMediaPrefetcher;

class StudyRendererPool final : public QObject {
    Q_OBJECT
public:
    // Makes a host over a new reader page, with the pool's image-data resolver.
    using HostFactory = CardReaderHostFactory;

    // Prefetches run on `threadPool`, which must outlive the pool.
    StudyRendererPool(std::shared_ptr<ImageStorage> imageStorage, QThreadPool &threadPool, HostFactory makeHost,
                      QObject *parent = nullptr);
    ~StudyRendererPool() override;

    // The side every host draws while warming up: an ellipsis paragraph and a formula.
    [[nodiscard]] static const CardSideDocument &warmUpSide();

    // The same host on every call until it is released; owned by the pool.
    Q_INVOKABLE tavrel::RichCardReaderHost *frontReader();
    Q_INVOKABLE tavrel::RichCardReaderHost *backReader();
    Q_INVOKABLE tavrel::RichCardReaderHost *spareFrontReader();

    // Makes the front and back hosts (and the spare with `withSpare`) and draws the warm-up side in
    // them; nothing for those that exist.
    void warmUp(bool withSpare = false);
    [[nodiscard]] bool isWarm() const { return m_front && m_back; }

    // Counts the review sessions under way; the end of the last one empties the media cache.
    int beginSession();
    void endSession();
    [[nodiscard]] int activeSessions() const { return m_activeSessions; }

    Q_INVOKABLE void resetMediaCache();
    // Drops every host and empties the media cache while no session is under way.
    void releaseIfIdle();
    // Loads the attachments into the cache in the background, in order.
    void prefetchMedia(std::vector<QUuid> attachmentIDs);

    [[nodiscard]] const RichCardReaderHost::ImageData &resolveImage() const { return m_resolveImage; }
    [[nodiscard]] const std::shared_ptr<StudyMediaPrefetcher> &mediaPrefetcher() const { return m_mediaPrefetcher; }

private:
    [[nodiscard]] std::unique_ptr<RichCardReaderHost> makeHost();

    std::shared_ptr<StudyMediaPrefetcher> m_mediaPrefetcher;
    RichCardReaderHost::ImageData m_resolveImage;
    HostFactory m_makeHost;
    std::unique_ptr<RichCardReaderHost> m_front;
    std::unique_ptr<RichCardReaderHost> m_back;
    std::unique_ptr<RichCardReaderHost> m_spareFront;
    int m_activeSessions = 0;
};

} // namespace tavrel
