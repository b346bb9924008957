/*
 * Gives the editor protocol's enumerations their wire texts and case lists, decodes pasted Base64
 * images strictly and builds the bridge errors. Message types are tied together by position: the
 * enumeration's order, the text table and the list built by allCases all have to agree. For a
 * pasted image, decodedByteCount is the cheap check on length, and imageBytes repeats it before it
 * looks at the characters and decodes.
 */
#include "Editor/EditorProtocol.h"

#include "Foundation/FieldCoding.h"

#include <array>

namespace tavrel {

namespace {
// Indexed by the enumerator's value, so the order must be that of EditorMessageType; a text out of
// place would silently send one message under another's name.
constexpr std::array<const char *, 18> editorMessageTypeTexts = {
    "ready", "loadDocument", "initializeSide", "activateSide", "documentChanged", "selectionChanged",
    "flushDocument", "documentFlushed", "requestImagePicker", "imageIngested", "imageIngestFailed",
    "ingestClipboardImage", "previewImage", "selectionAction", "editorCommand", "error", "restoreCapture",
    "seedStartedCard"};

constexpr std::array<ImagePickerInsertion, 3> imagePickerInsertionCases = {
    ImagePickerInsertion::block, ImagePickerInsertion::inlineImage, ImagePickerInsertion::replace};

bool isBase64AlphabetCharacter(QChar character)
{
    const char16_t code = character.unicode();
    return (code >= u'A' && code <= u'Z') || (code >= u'a' && code <= u'z') || (code >= u'0' && code <= u'9')
        || code == u'+' || code == u'/';
}
} // namespace

QString rawValue(EditorMessageType type)
{
    return QString::fromLatin1(editorMessageTypeTexts.at(static_cast<std::size_t>(type)));
}

template <>
std::span<const EditorMessageType> allCases<EditorMessageType>()
{
    // Built once, on first use; the casts need enumerators that count up from 0 without gaps.
    // Static storage keeps the returned span valid.
    static const std::array<EditorMessageType, 18> cases = [] {
        std::array<EditorMessageType, 18> all{};
        for (std::size_t index = 0; index < all.size(); ++index)
            all[index] = static_cast<EditorMessageType>(index);
        return all;
    }();
    return cases;
}

bool isPageToApplication(EditorMessageType type)
{
    switch (type) {
    case EditorMessageType::ready:
    case EditorMessageType::documentChanged:
    case EditorMessageType::selectionChanged:
    case EditorMessageType::documentFlushed:
    case EditorMessageType::requestImagePicker:
    case EditorMessageType::ingestClipboardImage:
    case EditorMessageType::previewImage:
    case EditorMessageType::selectionAction:
    case EditorMessageType::error:
        return true;
    // A type added to the enumeration counts as not sent by the page until it is listed above.
    default:
        return false;
    }
}

QString rawValue(ImagePickerInsertion insertion)
{
    switch (insertion) {
    case ImagePickerInsertion::block: return QStringLiteral("block");
    case ImagePickerInsertion::inlineImage: return QStringLiteral("inline");
    case ImagePickerInsertion::replace: return QStringLiteral("replace");
    }
    return {};
}

template <>
std::span<const ImagePickerInsertion> allCases<ImagePickerInsertion>()
{
    return imagePickerInsertionCases;
}

std::optional<std::int64_t> ClipboardImageIngestRequest::decodedByteCount() const
{
    const qsizetype length = dataBase64.size();
    if (length % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    // Eight characters ending in "==" give 8 / 4 * 3 - 2 = 4 bytes; an empty text gives 0. The
    // characters themselves are not checked here, so a count does not promise that imageBytes
    // succeeds.
    if (length > 0 && dataBase64.at(length - 1) == u'=')
        padding = (length > 1 && dataBase64.at(length - 2) == u'=') ? 2 : 1;
    return static_cast<std::int64_t>(length / 4 * 3 - padding);
}

std::optional<QByteArray> ClipboardImageIngestRequest::imageBytes() const
{
    if (!decodedByteCount())
        return std::nullopt;
    // Padding only at the very end; every other character from the alphabet.
    qsizetype end = dataBase64.size();
    // Strips at most two signs. In "A===" the second "=" therefore stays inside the checked range
    // and the text is refused.
    while (end > 0 && dataBase64.at(end - 1) == u'=' && dataBase64.size() - end < 2)
        --end;
    for (qsizetype index = 0; index < end; ++index) {
        if (!isBase64AlphabetCharacter(dataBase64.at(index)))
            return std::nullopt;
    }
    // By now only ASCII is left, so the Latin-1 conversion loses nothing.
    auto decoded = QByteArray::fromBase64Encoding(dataBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

EditorBridgeError::EditorBridgeError(Kind kind) : EditorBridgeError(kind, 0, {}) {}

// The base class is initialized first, so it reads the message before the last initializer moves
// it away.
EditorBridgeError::EditorBridgeError(Kind kind, std::int64_t receivedVersion, QString message)
    : Error("Editor bridge error " + std::to_string(static_cast<int>(kind)) + " " + message.toStdString()),
      m_kind(kind), m_receivedVersion(receivedVersion), m_message(std::move(message))
{
}

EditorBridgeError EditorBridgeError::protocolMismatch(std::int64_t receivedVersion)
{
    return EditorBridgeError(Kind::protocolMismatch, receivedVersion, {});
}

EditorBridgeError EditorBridgeError::webError(QString message)
{
    return EditorBridgeError(Kind::webError, 0, std::move(message));
}

TAVREL_CODED_RECORD_JSON(EditorMessage, "EditorMessage")
TAVREL_CODED_RECORD_JSON(ImagePickerRequest, "ImagePickerRequest")
TAVREL_CODED_RECORD_JSON(ClipboardImageIngestRequest, "ClipboardImageIngestRequest")
TAVREL_CODED_RECORD_JSON(ImagePreviewRequest, "ImagePreviewRequest")
TAVREL_CODED_RECORD_JSON(EditorSelectionActionRequest, "EditorSelectionActionRequest")

} // namespace tavrel
