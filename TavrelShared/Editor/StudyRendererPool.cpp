/*
 * Creates reader hosts on demand, keeps them for reuse across review sessions and gives each the
 * same image resolver backed by the media prefetcher. Warming up creates hosts early and makes
 * them draw a sample side. A session count decides when cached media is dropped and whether the
 * hosts may be released.
 */
#include "Editor/StudyRendererPool.h"

#include "Editor/StudyMediaPrefetcher.h"

namespace tavrel {

StudyRendererPool::StudyRendererPool(std::shared_ptr<ImageStorage> imageStorage, QThreadPool &threadPool, HostFactory makeHost,
                                     QObject *parent)
    : QObject(parent), m_mediaPrefetcher(StudyMediaPrefetcher::create(std::move(imageStorage), threadPool)),
      m_makeHost(std::move(makeHost))
{
    // The page's media requests may be answered on other threads and after the pool is gone.
    std::weak_ptr<StudyMediaPrefetcher> prefetcher = m_mediaPrefetcher;
    m_resolveImage = [prefetcher](const QUuid &attachmentID) -> std::optional<QByteArray> {
        if (const std::shared_ptr<StudyMediaPrefetcher> held = prefetcher.lock())
            return held->imageData(attachmentID);
        return std::nullopt;
    };
}

StudyRendererPool::~StudyRendererPool() = default;

const CardSideDocument &StudyRendererPool::warmUpSide()
{
    // Built on the first call and kept from then on, so the returned reference stays valid.
    static const CardSideDocument side{{
        CardBlock{QUuid(QStringLiteral("00000000-0000-0000-0000-0000000057A1")),
                  BlockKind::paragraph(ParagraphContent::plain(QStringLiteral("\u2026")))},
        CardBlock{QUuid(QStringLiteral("00000000-0000-0000-0000-0000000057A2")),
                  BlockKind::formula(FormulaBlock{QStringLiteral("\\frac{d}{dx}x^n = nx^{n-1}"), BlockAlignment::center, std::nullopt})},
    }};
    return side;
}

std::unique_ptr<RichCardReaderHost> StudyRendererPool::makeHost()
{
    std::unique_ptr<RichCardReaderHost> host = m_makeHost(m_resolveImage);
    // A parent keeps the view layer from taking ownership of a host it is handed.
    host->setParent(this);
    // The host now has both a QObject parent and a unique_ptr. The pointers are destroyed before
    // the pool's QObject base, and a destroyed host removes itself from its parent, so it is
    // deleted once.
    return host;
}

RichCardReaderHost *StudyRendererPool::frontReader()
{
    if (!m_front)
        m_front = makeHost();
    return m_front.get();
}

RichCardReaderHost *StudyRendererPool::backReader()
{
    if (!m_back)
        m_back = makeHost();
    return m_back.get();
}

RichCardReaderHost *StudyRendererPool::spareFrontReader()
{
    if (!m_spareFront)
        m_spareFront = makeHost();
    return m_spareFront.get();
}

void StudyRendererPool::warmUp(bool withSpare)
{
    const QString theme = QStringLiteral("light");
    // The member is tested before calling the accessor, which would create the host. A host that
    // already exists may be showing a card, and the warm-up side would replace it.
    if (!m_front)
        frontReader()->render(warmUpSide(), theme);
    if (!m_back)
        backReader()->render(warmUpSide(), theme);
    if (withSpare && !m_spareFront)
        spareFrontReader()->render(warmUpSide(), theme);
}

int StudyRendererPool::beginSession() { return ++m_activeSessions; }

void StudyRendererPool::endSession()
{
    // Clamped so that an unmatched call cannot make the count negative. With two sessions, the
    // first end gives 1 and keeps the cache; the second gives 0 and empties it.
    m_activeSessions = std::max(0, m_activeSessions - 1);
    if (m_activeSessions > 0)
        return;
    m_mediaPrefetcher->reset();
}

void StudyRendererPool::resetMediaCache() { m_mediaPrefetcher->reset(); }

void StudyRendererPool::releaseIfIdle()
{
    // Hosts may be in use during a session, so nothing is released then.
    if (m_activeSessions != 0)
        return;
    // Pointers handed out earlier by the reader accessors dangle from here on; callers must ask
    // again, which makes new hosts.
    m_front.reset();
    m_back.reset();
    m_spareFront.reset();
    m_mediaPrefetcher->reset();
}

void StudyRendererPool::prefetchMedia(std::vector<QUuid> attachmentIDs) { m_mediaPrefetcher->prefetch(std::move(attachmentIDs)); }

} // namespace tavrel
