// The container's study renderers: made on first use over the container's image storage, their hosts
// from the environment's maker or, without one, over a page that never loads.

#include "App/AppContainer.h"
#include "App/AppContainerForms.h"

#include "Editor/CardReaderPageTransport.h"
#include "Editor/StudyRendererPool.h"

namespace tavrel {

namespace {

// Where no web engine runs (the in-memory and preview forms): nothing loads, so every render stays
// pending and the reader shows its plain preview.
class PagelessStudyReaderPage final : public CardReaderPageTransport {
public:
    void setListener(CardReaderPageListener *) override {}
    bool loadReaderPage() override { return false; }
    [[nodiscard]] bool isPageAlive() const override { return false; }
    void runScript(const QString &, ScriptResult onResult) override { onResult(std::nullopt); }
    [[nodiscard]] QObject *webView() const override { return nullptr; }
};

std::unique_ptr<RichCardReaderHost> makePagelessStudyReaderHost(RichCardReaderHost::ImageData imageData)
{
    return std::make_unique<RichCardReaderHost>(std::make_unique<PagelessStudyReaderPage>(), std::move(imageData));
}

} // namespace

const CardReaderHostFactory &AppContainer::studyReaderHostMaker() const
{
    return m_parts->makeStudyReaderHost;
}

StudyRendererPool &AppContainer::studyRenderers()
{
    AppContainerParts &p = *m_parts;
    if (!p.studyRenderers) {
        p.studyRendererThreads = std::make_unique<QThreadPool>();
        StudyRendererPool::HostFactory makeHost =
            p.makeStudyReaderHost ? p.makeStudyReaderHost : StudyRendererPool::HostFactory(makePagelessStudyReaderHost);
        p.studyRenderers = std::make_unique<StudyRendererPool>(p.imageStorage, *p.studyRendererThreads, std::move(makeHost));
    }
    return *p.studyRenderers;
}

} // namespace tavrel
