#pragma once

// What an editor session, its media coordinator and its image loader need of the object whose
// document is being edited (a card being written, or a study note), so that they work alike for
// both. Everything is called on the main thread. A host that hands `imageData` to a web view holds
// the owner weakly and answers nothing once it is gone.

#include "CardContent/CardContentDocument.h"
#include "Editor/EditorMediaScheme.h"
#include "Editor/EditorSide.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class EditorDocumentOwner {
public:
    virtual ~EditorDocumentOwner() = default;

    // The document the editor shows for the side; the same blocks, identities included, for as
    // long as the owner's content has not changed. An owner without a back side answers an
    // empty document for it.
    [[nodiscard]] virtual CardSideDocument editorDocument(EditorSide side) = 0;
    // Takes the editor's document of the side into the owner's state.
    virtual void editorDidChangeDocument(const CardSideDocument &document, EditorSide side) = 0;
    // Stores the bytes as an attachment owned by the owner's draft and answers its identifier;
    // nothing when the image could not be stored (the owner publishes its own failure text).
    [[nodiscard]] virtual std::optional<QUuid> importImage(const QByteArray &data) = 0;
    // The attachment's bytes from the media store; nothing when the store cannot give them.
    [[nodiscard]] virtual std::optional<QByteArray> imageData(const QUuid &attachmentID) = 0;
};

// An attachment's bytes by its identifier, as a page host asks for them; nothing when unavailable.
using EditorImageData = std::function<std::optional<QByteArray>(const QUuid &attachmentID)>;

// The owner's imageData for a page host to keep: it holds the owner weakly, since the web view and its
// scheme handler may outlive the editor, and answers nothing once the owner is gone. Main thread only.
template <typename Owner>
    requires std::derived_from<Owner, QObject> && std::derived_from<Owner, EditorDocumentOwner>
[[nodiscard]] EditorImageData weakEditorImageData(Owner &owner)
{
    return [guard = QPointer<Owner>(&owner)](const QUuid &attachmentID) -> std::optional<QByteArray> {
        if (!guard)
            return std::nullopt;
        return guard->imageData(attachmentID);
    };
}

// The owner's attachments for a web view's media scheme: read from the image files on a worker
// thread, so a large image never holds up the UI thread, and never through the owner or its store's
// index there. The owner is held weakly and checked on the UI thread before each read; once it is
// gone nothing is answered.
template <typename Owner>
    requires std::derived_from<Owner, QObject> && std::derived_from<Owner, EditorDocumentOwner>
[[nodiscard]] EditorMediaSchemeHandler::ImageLoader weakEditorImageFiles(Owner &owner, std::shared_ptr<ImageStorage> files)
{
    return EditorMediaSchemeHandler::imageFileLoader(std::move(files),
                                                     [guard = QPointer<Owner>(&owner)] { return !guard.isNull(); });
}

} // namespace tavrel
