/*
 * Builds one editor ahead of use and hands it over with a flag for whether its page has already
 * reported ready. The editor's image lookup and this object share a State, so the real loader can
 * be supplied in take() although the editor is made earlier, in prepare(). After take() both
 * members are empty again and prepare() can make the next editor.
 */
#include "Editor/PreparedEditorPage.h"

#include "Editor/EditorBridge.h"

#include <QCoro/QCoroTask>

#include <utility>

namespace tavrel {

namespace {
// A plain function, not a capturing coroutine lambda: the page's request may outlive the lambda.
QCoro::Task<std::optional<QByteArray>> preparedPageImageData(std::shared_ptr<PreparedEditorPage::State> state, QUuid id)
{
    // Until take() supplies a loader, image requests are answered with nothing.
    if (!state->imageData)
        co_return std::nullopt;
    QCoro::Task<std::optional<QByteArray>> loading = state->imageData(id);
    co_return co_await std::move(loading);
}
} // namespace

PreparedEditorPage::PreparedEditorPage(EditorWebViewFactory makeEditor) : m_makeEditor(std::move(makeEditor)) {}

PreparedEditorPage::~PreparedEditorPage() = default;

void PreparedEditorPage::prepare()
{
    if (m_editor || !m_makeEditor)
        return;
    auto state = std::make_shared<State>();
    std::unique_ptr<EditorWebView> editor =
        m_makeEditor([state](QUuid id) { return preparedPageImageData(state, id); });
    if (!editor)
        return;
    // Weak, so the ready callback does not keep the State alive.
    std::weak_ptr<State> watched = state;
    editor->bridge().setOnReady([watched](double) {
        if (const std::shared_ptr<State> held = watched.lock())
            held->isReady = true;
    });
    m_state = std::move(state);
    m_editor = std::move(editor);
}

std::optional<PreparedEditorPage::Taken> PreparedEditorPage::take(EditorMediaSchemeHandler::ImageLoader imageData)
{
    if (!m_editor)
        return std::nullopt;
    const std::shared_ptr<State> state = std::exchange(m_state, nullptr);
    // The editor's lookup holds this same State, so its later requests reach the taker's loader.
    state->imageData = std::move(imageData);
    // The page's ready report from now on is the taker's.
    m_editor->bridge().setOnReady({});
    return Taken{std::exchange(m_editor, nullptr), state->isReady};
}

} // namespace tavrel
