/*
 * Builds one note's editor from a page, a media coordinator and a session, forwards their signals
 * as its own, and takes it apart again. Each part is handed the parts made before it, so
 * construction runs from the page to the session and the destructor goes the other way. Closing is
 * a coroutine that may resume after the host is gone or while it is going, which a guarded pointer
 * and m_isDestroying detect.
 */
#include "Notes/NoteEditorHost.h"

#include "Deck/RichCardEditorHost.h"
#include "Editor/EditorDocumentOwner.h"
#include "Editor/PreparedEditorPage.h"
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"

#include <QColor>
#include <QPointer>

namespace tavrel {

NoteEditorHost::NoteEditorHost(std::unique_ptr<StudyNoteEditorViewModel> viewModel, std::shared_ptr<ImageStorage> images,
                               const EditorWebViewFactory &makeEditor, StudyNoteEditorSessionRegistry &registry,
                               double viewportOffset, QObject *parent, PreparedEditorPage *prepared)
    : QObject(parent), m_viewModel(std::move(viewModel))
{
    // The web view may outlive the view model; its image requests then get nothing.
    EditorMediaSchemeHandler::ImageLoader imageFiles = weakEditorImageFiles(*m_viewModel, std::move(images));
    // Without a prepared page, or with one that holds nothing, `taken` stays empty and makeEditor
    // builds the page; either way the page is given the same image loader.
    std::optional<PreparedEditorPage::Taken> taken = prepared ? prepared->take(imageFiles) : std::nullopt;
    m_editor = taken ? std::move(taken->editor) : makeEditor(imageFiles);
    if (QObject *view = m_editor->webView())
        view->setProperty("backgroundColor", QColor(Qt::transparent));
    m_picker = std::make_shared<RichCardEditorImagePicker>();
    m_media = std::make_unique<EditorMediaCoordinator>(m_editor->bridge(), *m_viewModel, m_picker);
    m_session = std::make_unique<StudyNoteEditorSessionController>(*m_viewModel, m_editor->bridge(), *m_media, registry,
                                                                   viewportOffset);
    m_session->setSelectionActions({EditorSelectionAction{createCardActionID, QStringLiteral("Create card"),
                                                          QStringLiteral("Make a flashcard from the selected text")}});
    StudyNoteEditorSessionController *session = m_session.get();
    connect(session, &StudyNoteEditorSessionController::changed, this, &NoteEditorHost::changed);
    connect(session, &StudyNoteEditorSessionController::blocksChanged, this, &NoteEditorHost::blocksChanged);
    // The three signals share one member pointer type, that of the base class, so a single loop
    // can connect them.
    for (const auto signal : {&EditorSessionBase::isReadyChanged, &EditorSessionBase::statusMessageChanged,
                              &EditorSessionBase::mediaErrorMessageChanged})
        connect(session, signal, this, &NoteEditorHost::changed);
    connect(m_viewModel.get(), &StudyNoteEditorViewModel::noteChanged, this, &NoteEditorHost::changed);
    connect(m_viewModel.get(), &StudyNoteEditorViewModel::titleChanged, this, &NoteEditorHost::changed);
    // A page that announced itself before it was taken does not do so again.
    if (taken && taken->isReady)
        m_session->handlePageAlreadyReady();
}

NoteEditorHost::~NoteEditorHost()
{
    // A close still waiting for its capture hears of the bridge's end below and stops there.
    m_isDestroying = true;
    // The session detaches from the bridge and the coordinator before they go.
    m_session.reset();
    // The other members then go in reverse order of declaration: the picker, the editor page and
    // last the view model.
    m_media.reset();
}

QQuickItem *NoteEditorHost::webView() const { return qobject_cast<QQuickItem *>(m_editor->webView()); }

void NoteEditorHost::applyTheme(bool dark) { m_session->setTheme(dark ? QStringLiteral("dark") : QStringLiteral("light")); }

QCoro::Task<double> NoteEditorHost::close()
{
    // The owner may delete the host while the session closes; the QPointer then reads null.
    QPointer<NoteEditorHost> self(this);
    // One close per host: the page goes once.
    if (m_isClosing)
        co_return m_session->viewportOffset();
    m_isClosing = true;
    co_await m_session->close();
    // A QPointer is cleared only in ~QObject, so a resume from within ~NoteEditorHost still finds
    // `self` set although m_session is already null; m_isDestroying covers that case.
    if (!self || self->m_isDestroying)
        co_return 0.0;
    const double offset = m_session->viewportOffset();
    // Set before the signal, so a slot of `closed` that reads isClosed sees true.
    m_isClosed = true;
    emit closed(offset);
    co_return offset;
}

void NoteEditorHost::startClosing() { QCoro::connect(close(), this, [](double) {}); }

} // namespace tavrel
