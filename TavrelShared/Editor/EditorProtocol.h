#pragma once

// The messages between the application and the editor page: the envelope, the sixteen types, the
// payload records and the protocol's failures. Each record's key table drives both its writing and
// its reading.

#include "CardContent/CardContentDocument.h"
#include "CardContent/JSONValue.h"
#include "Foundation/CodingField.h"
#include "Foundation/Enumerations.h"
#include "Foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <variant>

namespace tavrel {

inline constexpr std::int64_t editorProtocolVersion = 4;

enum class EditorMessageType {
    ready, loadDocument, initializeSide, activateSide, documentChanged, selectionChanged, flushDocument,
    documentFlushed, requestImagePicker, imageIngested, imageIngestFailed, ingestClipboardImage,
    previewImage, selectionAction, editorCommand, error, restoreCapture, seedStartedCard
};
[[nodiscard]] QString rawValue(EditorMessageType type);
template <>
std::span<const EditorMessageType> allCases<EditorMessageType>();
// Whether the page sends this type (the application drops the others when they come in).
[[nodiscard]] bool isPageToApplication(EditorMessageType type);

struct EditorMessage {
    std::int64_t protocolVersion = editorProtocolVersion;
    QUuid editorSessionID;
    std::optional<QUuid> requestID;
    std::int64_t documentRevision = 0;
    EditorMessageType type = EditorMessageType::error;
    JSONValue payload;

    EditorMessage() = default;
    // An outgoing message: always of the current protocol version.
    EditorMessage(QUuid session, std::optional<QUuid> request, std::int64_t revision, EditorMessageType messageType,
                  JSONValue messagePayload)
        : editorSessionID(session), requestID(request), documentRevision(revision), type(messageType),
          payload(std::move(messagePayload))
    {
    }

    friend bool operator==(const EditorMessage &, const EditorMessage &) = default;
    using S = EditorMessage;
    static constexpr std::tuple codingFields{CodingField<S, std::int64_t>{"protocolVersion", &S::protocolVersion},
                                             CodingField<S, QUuid>{"editorSessionID", &S::editorSessionID},
                                             CodingField<S, std::optional<QUuid>>{"requestID", &S::requestID},
                                             CodingField<S, std::int64_t>{"documentRevision", &S::documentRevision},
                                             CodingField<S, EditorMessageType>{"type", &S::type},
                                             CodingField<S, JSONValue>{"payload", &S::payload}};
};

enum class ImagePickerInsertion { block, inlineImage, replace };
// "block", "inline", "replace".
[[nodiscard]] QString rawValue(ImagePickerInsertion insertion);
template <>
std::span<const ImagePickerInsertion> allCases<ImagePickerInsertion>();

struct ImagePickerRequest {
    using Insertion = ImagePickerInsertion;
    Insertion insertion = Insertion::block;
    std::optional<QUuid> replacingBlockID;

    friend bool operator==(const ImagePickerRequest &, const ImagePickerRequest &) = default;
    using S = ImagePickerRequest;
    static constexpr std::tuple codingFields{CodingField<S, Insertion>{"insertion", &S::insertion},
                                             CodingField<S, std::optional<QUuid>>{"replacingBlockID", &S::replacingBlockID}};
};

struct ClipboardImageIngestRequest {
    QUuid placeholderBlockID;
    QString mimeType;
    QString dataBase64;
    std::optional<QString> fileName;

    // The strict Base64 decoding of dataBase64 (RFC 4648 alphabet, no line breaks or other
    // characters); nothing when the text is not such Base64.
    [[nodiscard]] std::optional<QByteArray> imageBytes() const;
    // The size imageBytes would have, from the text's length alone, so an oversized paste is refused
    // before anything is decoded; nothing when the length cannot be Base64.
    [[nodiscard]] std::optional<std::int64_t> decodedByteCount() const;

    friend bool operator==(const ClipboardImageIngestRequest &, const ClipboardImageIngestRequest &) = default;
    using S = ClipboardImageIngestRequest;
    static constexpr std::tuple codingFields{CodingField<S, QUuid>{"placeholderBlockID", &S::placeholderBlockID},
                                             CodingField<S, QString>{"mimeType", &S::mimeType},
                                             CodingField<S, QString>{"dataBase64", &S::dataBase64},
                                             CodingField<S, std::optional<QString>>{"fileName", &S::fileName}};
};

struct ImagePreviewRequest {
    QUuid attachmentID;
    std::optional<QString> caption;

    friend bool operator==(const ImagePreviewRequest &, const ImagePreviewRequest &) = default;
    using S = ImagePreviewRequest;
    static constexpr std::tuple codingFields{CodingField<S, QUuid>{"attachmentID", &S::attachmentID},
                                             CodingField<S, std::optional<QString>>{"caption", &S::caption}};
};

struct EditorSelectionActionRequest {
    QString id;

    friend bool operator==(const EditorSelectionActionRequest &, const EditorSelectionActionRequest &) = default;
    using S = EditorSelectionActionRequest;
    static constexpr std::tuple codingFields{CodingField<S, QString>{"id", &S::id}};
};

// The result of a flush: the page's document, the reply's revision and its scroll position.
struct FlushedEditorDocument {
    CardSideDocument document;
    std::int64_t revision = 0;
    double viewportOffset = 0;
    // The page started the next card at the capture's fence (a save that moves on).
    bool startedNextCard = false;

    friend bool operator==(const FlushedEditorDocument &, const FlushedEditorDocument &) = default;
};

class EditorBridgeError : public Error {
public:
    enum class Kind { protocolMismatch, webError, notReady, malformedMessage, staleSession, staleRevision, flushTimedOut };

    explicit EditorBridgeError(Kind kind);
    [[nodiscard]] static EditorBridgeError protocolMismatch(std::int64_t receivedVersion);
    [[nodiscard]] static EditorBridgeError webError(QString message);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // The received version of a protocolMismatch; 0 otherwise.
    [[nodiscard]] std::int64_t receivedVersion() const noexcept { return m_receivedVersion; }
    // The text of a webError; empty otherwise.
    [[nodiscard]] const QString &message() const noexcept { return m_message; }

    friend bool operator==(const EditorBridgeError &lhs, const EditorBridgeError &rhs)
    {
        return lhs.m_kind == rhs.m_kind && lhs.m_receivedVersion == rhs.m_receivedVersion && lhs.m_message == rhs.m_message;
    }

private:
    EditorBridgeError(Kind kind, std::int64_t receivedVersion, QString message);

    Kind m_kind;
    std::int64_t m_receivedVersion = 0;
    QString m_message;
};

void to_json(nlohmann::json &json, const EditorMessage &value);
void from_json(const nlohmann::json &json, EditorMessage &value);
void to_json(nlohmann::json &json, const ImagePickerRequest &value);
void from_json(const nlohmann::json &json, ImagePickerRequest &value);
void to_json(nlohmann::json &json, const ClipboardImageIngestRequest &value);
void from_json(const nlohmann::json &json, ClipboardImageIngestRequest &value);
void to_json(nlohmann::json &json, const ImagePreviewRequest &value);
void from_json(const nlohmann::json &json, ImagePreviewRequest &value);
void to_json(nlohmann::json &json, const EditorSelectionActionRequest &value);
void from_json(const nlohmann::json &json, EditorSelectionActionRequest &value);

} // namespace tavrel
