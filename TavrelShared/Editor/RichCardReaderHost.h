#pragma once

// The observable side of one card reader: publishes the rendered height and whether the requested
// side is on screen, skips repeated renders of the same side and theme, and turns image taps into
// CardImageTap values. Main thread.

#include "CardContent/CardContentDocument.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class CardReader;
class CardReaderPageTransport;

// What the user tapped in a rendered side.
struct CardImageTap {
    Q_GADGET
    // Null when absent: the attachment's upper-case UUID text, its bytes, the caption.
    Q_PROPERTY(QVariant attachmentID READ attachmentIDValue)
    Q_PROPERTY(QVariant data READ dataValue)
    Q_PROPERTY(QVariant caption READ captionValue)

public:
    // Absent when the image's address is not a "tavrel-media" address ending in a UUID.
    std::optional<QUuid> attachmentID;
    // Absent without an attachment ID or when the resolver has no bytes for it.
    std::optional<QByteArray> data;
    // Absent for an empty caption.
    std::optional<QString> caption;

    [[nodiscard]] QVariant attachmentIDValue() const;
    [[nodiscard]] QVariant dataValue() const;
    [[nodiscard]] QVariant captionValue() const;

    friend bool operator==(const CardImageTap &, const CardImageTap &) = default;
};

class RichCardReaderHost final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double height READ height NOTIFY heightChanged)
    Q_PROPERTY(bool isRendered READ isRendered NOTIFY isRenderedChanged)
    // The web view the reader draws in, for the view to lay out.
    Q_PROPERTY(QObject *webView READ webView CONSTANT)

public:
    // The image-data resolver: an attachment's bytes, or nothing.
    using ImageData = std::function<std::optional<QByteArray>(const QUuid &)>;

    // Makes the reader over the transport (the page starts loading).
    RichCardReaderHost(std::unique_ptr<CardReaderPageTransport> transport, ImageData imageData, QObject *parent = nullptr);
    ~RichCardReaderHost() override;

    [[nodiscard]] double height() const { return m_height; }
    [[nodiscard]] bool isRendered() const { return m_isRendered; }
    [[nodiscard]] QObject *webView() const;
    [[nodiscard]] CardReader &reader() { return *m_reader; }

    // Asks for a side unless it is the side and theme asked for last.
    void render(const CardSideDocument &side, const QString &theme);
    // Rendered, and the last request was exactly this side and theme.
    [[nodiscard]] bool isShowing(const CardSideDocument &side, const QString &theme) const;

    // The same for a view holding the side's JSON object; a side that cannot be read is neither
    // rendered (false) nor showing.
    Q_INVOKABLE bool renderSide(const QJsonObject &side, const QString &theme);
    Q_INVOKABLE bool isShowingSide(const QJsonObject &side, const QString &theme) const;

    // The text rows of the plain preview shown while a side is not rendered: of the first five
    // blocks, the plain text of each paragraph, heading, list, quote or code block; other blocks
    // show nothing.
    [[nodiscard]] static QStringList previewTexts(const CardSideDocument &side);
    Q_INVOKABLE QStringList previewTextsOfSide(const QJsonObject &side);

    // The attachment a tapped image's address names: a "tavrel-media" address (scheme as written)
    // whose last non-empty path piece is a UUID in its 36-character form.
    [[nodiscard]] static std::optional<QUuid> tappedAttachmentID(const QString &source);

signals:
    void heightChanged();
    void isRenderedChanged();
    // Sent only while someone listens; the bytes are looked up only then.
    void imageTapped(const tavrel::CardImageTap &tap);

private:
    void setHeight(double height);
    void setRendered(bool rendered);
    void imageTap(const QString &source, const std::optional<QString> &caption);

    ImageData m_imageData;
    std::unique_ptr<CardReader> m_reader;
    double m_height = 1.0;
    bool m_isRendered = false;
    std::optional<CardSideDocument> m_renderedSide;
    std::optional<QString> m_renderedTheme;
};

} // namespace tavrel

Q_DECLARE_METATYPE(tavrel::CardImageTap)
