/*
 * Wraps three callables, for related notes, image bytes and card readers, through which the deck
 * page reaches the opened library. make() builds the first two over the container and takes the
 * third from its caller. Reader hosts are cached by slot: the first successful request builds the
 * host around the image callable, and later ones return the same pointer. Each callable is tested
 * before use, because calling an empty std::function throws.
 */
#include "Deck/DeckPageServices.h"

#include "App/AppContainer.h"
#include "CardContent/ImageStorage.h"
#include "Editor/RichCardReaderHost.h"
#include "Foundation/Uuid.h"
#include "ViewModels/Notes/DeckRelatedNotesViewModel.h"

#include <QQmlEngine>

namespace tavrel {

DeckPageServices::DeckPageServices(RelatedNotesMaker makeRelatedNotes, ImageData imageData, ReaderMaker makeReader,
                                   QObject *parent)
    : QObject(parent), m_makeRelatedNotes(std::move(makeRelatedNotes)), m_imageData(std::move(imageData)),
      m_makeReader(std::move(makeReader))
{
}

DeckPageServices::~DeckPageServices() = default;

std::unique_ptr<DeckPageServices> DeckPageServices::make(const AppContainer &container, ReaderMaker makeReader,
                                                         QObject *parent)
{
    // The image storage is held weakly; the services must not outlive the container, as the root
    // controller made over it.
    std::weak_ptr<ImageStorage> storage = container.imageStorage();
    ImageData imageData = [storage](const QUuid &id) -> std::optional<QByteArray> {
        const std::shared_ptr<ImageStorage> images = storage.lock();
        if (!images)
            return std::nullopt;
        try {
            QByteArray bytes = images->loadImage(uuidUpperText(id));
            // Empty bytes count as a failed read, so callers have a single "no image" case to
            // handle.
            return bytes.isEmpty() ? std::nullopt : std::optional<QByteArray>(std::move(bytes));
        } catch (const std::exception &) {
            return std::nullopt;
        }
    };
    RelatedNotesMaker relatedNotes = [&container](const QUuid &deckID) {
        return container.makeDeckRelatedNotesViewModel(deckID, false);
    };
    return std::make_unique<DeckPageServices>(std::move(relatedNotes), std::move(imageData), std::move(makeReader),
                                              parent);
}

std::unique_ptr<DeckRelatedNotesViewModel> DeckPageServices::makeRelatedNotes(const QUuid &deckID) const
{
    return m_makeRelatedNotes ? m_makeRelatedNotes(deckID) : nullptr;
}

RichCardReaderHost *DeckPageServices::reader(const QString &slot)
{
    if (!m_makeReader)
        return nullptr;
    if (RichCardReaderHost *existing = m_readers.value(slot))
        return existing;
    // The maker gets its own copy of the image callable; m_imageData stays usable for later slots
    // and imageData().
    std::unique_ptr<RichCardReaderHost> host = m_makeReader(m_imageData);
    // A failed build is not cached, so the next request for the slot tries again.
    if (!host)
        return nullptr;
    // The parent takes over deletion before release() gives up the unique_ptr; the pointers in
    // m_readers own nothing.
    host->setParent(this);
    // Keeps the QML engine from collecting a host that m_readers still points to.
    QQmlEngine::setObjectOwnership(host.get(), QQmlEngine::CppOwnership);
    RichCardReaderHost *made = host.release();
    m_readers.insert(slot, made);
    return made;
}

std::optional<QByteArray> DeckPageServices::imageData(const QUuid &attachmentID) const
{
    return m_imageData ? m_imageData(attachmentID) : std::nullopt;
}

} // namespace tavrel
