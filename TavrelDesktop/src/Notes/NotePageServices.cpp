/*
 * Opens note pages, keeps one editor page started ahead of need and holds the hosts of gone pages
 * while they close. Opening goes from the note id to an editor factory, then the two view models,
 * the host and last the page model, and it stops with null at the first piece that can't be had.
 * The spare slot ties one opening to the next: a host may draw on it, and a refill is arranged
 * afterwards. At the end of a page its host comes back here, reports its scroll offset on closing
 * and is destroyed one event loop turn later.
 */
#include "Notes/NotePageServices.h"

#include "App/AppContainer.h"
#include "Editor/EditorWebFactories.h"
#include "Editor/PreparedEditorPage.h"
#include "Foundation/Uuid.h"
#include "Notes/NoteEditorHost.h"
#include "Notes/NotePageModel.h"
#include "ViewModels/Notes/NoteCardsViewModel.h"
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"

#include <QQmlEngine>
#include <QTimer>

#include <algorithm>

namespace tavrel {

// A null registry is replaced with a fresh one because openPage dereferences m_registry without a
// check.
NotePageServices::NotePageServices(EditorViewModelMaker makeEditorViewModel, CardsMaker makeCards,
                                   std::shared_ptr<ImageStorage> images,
                                   std::shared_ptr<StudyNoteEditorSessionRegistry> registry,
                                   EditorWebViewFactory makeEditor, QObject *parent)
    : QObject(parent), m_makeEditorViewModel(std::move(makeEditorViewModel)), m_makeCards(std::move(makeCards)),
      m_images(std::move(images)),
      m_registry(registry ? std::move(registry) : std::make_shared<StudyNoteEditorSessionRegistry>()),
      m_makeEditor(std::move(makeEditor))
{
}

NotePageServices::~NotePageServices() = default;

std::unique_ptr<NotePageServices> NotePageServices::make(const AppContainer &container,
                                                         std::shared_ptr<StudyNoteEditorSessionRegistry> registry,
                                                         QObject *parent)
{
    // Both lambdas hold the container by reference, so it must outlive the services. The empty
    // factory makes editorMakerFor use the asking page's engine.
    return std::make_unique<NotePageServices>(
        [&container](const QUuid &noteID) { return container.makeStudyNoteEditorViewModel(noteID); },
        [&container](const QUuid &noteID) { return container.makeNoteCardsViewModel(noteID); },
        container.imageStorage(), std::move(registry), EditorWebViewFactory{}, parent);
}

EditorWebViewFactory NotePageServices::editorMakerFor(QObject *page) const
{
    // A factory given at construction wins, so page may then be null or belong to no engine.
    if (m_makeEditor)
        return m_makeEditor;
    QQmlEngine *engine = page ? qmlEngine(page) : nullptr;
    if (!engine)
        return {};
    return webEngineEditorFactory(*engine);
}

NotePageModel *NotePageServices::openPage(const QString &noteID, double viewportOffset, QObject *page)
{
    const std::optional<QUuid> id = parseUuidText(QStringView(noteID));
    if (!id || !m_makeEditorViewModel || !m_makeCards)
        return nullptr;
    const EditorWebViewFactory makeEditor = editorMakerFor(page);
    if (!makeEditor)
        return nullptr;
    std::unique_ptr<StudyNoteEditorViewModel> viewModel = m_makeEditorViewModel(*id);
    // The cards maker isn't called when the note has no view model.
    std::unique_ptr<NoteCardsViewModel> cards = viewModel ? m_makeCards(*id) : nullptr;
    if (!viewModel || !cards)
        return nullptr;
    // Stays null with an injected factory, whose spares fit any page.
    QQmlEngine *engine = m_makeEditor || !page ? nullptr : qmlEngine(page);
    // A spare's web view belongs to the engine it was made in.
    const bool takesSpare = hasSparePage() && (m_makeEditor || (m_spareEngine && m_spareEngine == engine));
    // A negative offset such as -12 starts the editor at 0. The spare is lent as a raw pointer;
    // m_spare still owns the PreparedEditorPage.
    auto host = std::make_unique<NoteEditorHost>(std::move(viewModel), m_images, makeEditor, *m_registry,
                                                 std::max(0.0, viewportOffset), nullptr,
                                                 takesSpare ? m_spare.get() : nullptr);
    if (m_keepsSparePage)
        prepareSpareAfter(*host, makeEditor, engine);
    // The model gets its own copy of m_dates, so a later setDates doesn't reach pages already
    // open.
    auto *model = new NotePageModel(*this, std::move(host), std::move(cards), m_dates, page);
    // The page owns it; the script engine never collects it.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

void NotePageServices::prepareSparePage(QObject *context)
{
    const EditorWebViewFactory makeEditor = editorMakerFor(context);
    if (!makeEditor)
        return;
    prepareSpare(makeEditor, m_makeEditor || !context ? nullptr : qmlEngine(context));
}

void NotePageServices::setKeepsSparePage(bool keeps)
{
    m_keepsSparePage = keeps;
    if (!keeps) {
        m_spare.reset();
        m_spareEngine = nullptr;
    }
}

bool NotePageServices::hasSparePage() const { return m_spare && m_spare->hasPage(); }

bool NotePageServices::isSparePageReady() const { return m_spare && m_spare->isReady(); }

void NotePageServices::prepareSpareAfter(const NoteEditorHost &host, EditorWebViewFactory makeEditor, QQmlEngine *engine)
{
    // madeIn turns null if the engine is destroyed during the wait. usesEngine tells that case,
    // which must start nothing, from an injected factory that never had an engine.
    QPointer<QQmlEngine> madeIn(engine);
    // At the next turn: the page is still being set up here.
    auto prepareLater = [this, makeEditor = std::move(makeEditor), madeIn, usesEngine = engine != nullptr] {
        QTimer::singleShot(0, this, [this, makeEditor, madeIn, usesEngine] {
            if (!usesEngine || madeIn)
                prepareSpare(makeEditor, madeIn);
        });
    };
    StudyNoteEditorSessionController *session = host.session();
    if (session->isReady()) {
        prepareLater();
        return;
    }
    // A page that goes before it is ready starts no spare; the next page's ready does.
    connect(session, &EditorSessionBase::isReadyChanged, this, [session, prepareLater] {
        if (session->isReady())
            prepareLater();
    }, Qt::SingleShotConnection);
}

void NotePageServices::prepareSpare(EditorWebViewFactory makeEditor, QQmlEngine *engine)
{
    // Checked when the delayed call runs, since the setting or the slot may have changed
    // meanwhile. If two openings each schedule a spare, the second call finds the first one's page
    // and returns.
    if (!m_keepsSparePage || hasSparePage())
        return;
    m_spare = std::make_unique<PreparedEditorPage>(std::move(makeEditor));
    m_spareEngine = engine;
    m_spare->prepare();
}

// Takes ownership of the raw pointer, so the caller must have given up its own.
void NotePageServices::keepUntilClosed(NoteEditorHost *host)
{
    if (!host)
        return;
    m_closing.emplace_back(host);
    emit closingHostCountChanged();
    const QString noteID = uuidUpperText(host->viewModel().noteID());
    // Connected before startClosing, or a close that finishes within that call would go unheard.
    connect(host, &NoteEditorHost::closed, this, [this, host, noteID](double offset) {
        emit viewportReported(noteID, offset);
        // Let go at the next turn: the host is still inside its own close here.
        QTimer::singleShot(0, this, [this, host] {
            // The host is only compared by address, so a repeated closed signal finds no entry and
            // does nothing.
            const auto found = std::find_if(m_closing.begin(), m_closing.end(),
                                            [host](const std::unique_ptr<NoteEditorHost> &each) { return each.get() == host; });
            if (found == m_closing.end())
                return;
            m_closing.erase(found);
            emit closingHostCountChanged();
        });
    });
    host->startClosing();
}

} // namespace tavrel
