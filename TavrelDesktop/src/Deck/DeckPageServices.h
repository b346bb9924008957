#pragma once

// What the deck page takes from the opened library besides the library view model: the related
// notes of a deck, and card reader hosts for the detail pane and the preview, each made on first use
// and kept for the run (every reader slot owns one web view). Without a reader maker the page draws
// sides as plain text.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class AppContainer;
class DeckRelatedNotesViewModel;
class RichCardReaderHost;

class DeckPageServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built for the opened library by the application.")
    Q_MOC_INCLUDE("Editor/RichCardReaderHost.h")
    Q_PROPERTY(bool hasReaders READ hasReaders CONSTANT)

public:
    using ImageData = std::function<std::optional<QByteArray>(const QUuid &)>;
    using ReaderMaker = std::function<std::unique_ptr<RichCardReaderHost>(ImageData imageData)>;
    using RelatedNotesMaker = std::function<std::unique_ptr<DeckRelatedNotesViewModel>(const QUuid &deckID)>;

    DeckPageServices(RelatedNotesMaker makeRelatedNotes, ImageData imageData, ReaderMaker makeReader = {},
                     QObject *parent = nullptr);
    ~DeckPageServices() override;

    // Over the container's note repository (loaded on the main thread) and image storage, whose
    // attachments are read by their upper-case identifier text; a failed read gives no bytes.
    [[nodiscard]] static std::unique_ptr<DeckPageServices> make(const AppContainer &container, ReaderMaker makeReader,
                                                                QObject *parent = nullptr);

    [[nodiscard]] bool hasReaders() const { return static_cast<bool>(m_makeReader); }
    // None without a maker.
    [[nodiscard]] std::unique_ptr<DeckRelatedNotesViewModel> makeRelatedNotes(const QUuid &deckID) const;
    // The reader host of a slot ("paneFront", "previewQuestion", ...), made on first use and owned
    // here; null without a reader maker.
    Q_INVOKABLE tavrel::RichCardReaderHost *reader(const QString &slot);
    // An attachment's bytes, or none.
    [[nodiscard]] std::optional<QByteArray> imageData(const QUuid &attachmentID) const;

private:
    RelatedNotesMaker m_makeRelatedNotes;
    ImageData m_imageData;
    ReaderMaker m_makeReader;
    QHash<QString, RichCardReaderHost *> m_readers;
};

} // namespace tavrel
