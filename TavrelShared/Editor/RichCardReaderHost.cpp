/*
 * Shows one card side in a reader page and republishes what the page reports as a height, a
 * rendered state and image taps. render remembers the side and theme, clears the rendered state
 * and hands both to the reader, whose callbacks later bring the height and set the state again;
 * isShowing needs all three to agree. The variants that take JSON decode it first and then follow
 * the same path.
 */
#include "Editor/RichCardReaderHost.h"

#include "Editor/CardReader.h"
#include "Foundation/PublishedValue.h"
#include "Foundation/Uuid.h"

#include <QJsonDocument>
#include <QMetaMethod>
#include <QPointer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cmath>

namespace tavrel {

namespace {

// Heights closer than this are the same on screen; publishing them would only relayout the view.
constexpr double readerHostHeightTolerance = 0.5;
// Counts the blocks looked at, not the rows returned: blocks without text use up the limit too.
constexpr qsizetype readerHostPreviewBlockCount = 5;

// Goes through JSON text because the document is read by nlohmann, not by Qt. A parse error and a
// wrong shape both end as an empty result.
std::optional<CardSideDocument> readerHostSide(const QJsonObject &side)
{
    try {
        const QByteArray text = QJsonDocument(side).toJson(QJsonDocument::Compact);
        return nlohmann::json::parse(text.constBegin(), text.constEnd()).get<CardSideDocument>();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

QVariant CardImageTap::attachmentIDValue() const { return attachmentID ? QVariant(uuidUpperText(*attachmentID)) : QVariant(); }
QVariant CardImageTap::dataValue() const { return data ? QVariant(*data) : QVariant(); }
QVariant CardImageTap::captionValue() const { return caption ? QVariant(*caption) : QVariant(); }

RichCardReaderHost::RichCardReaderHost(std::unique_ptr<CardReaderPageTransport> transport, ImageData imageData, QObject *parent)
    : QObject(parent), m_imageData(std::move(imageData)), m_reader(std::make_unique<CardReader>(std::move(transport)))
{
    // Each callback holds the host weakly and does nothing once it is gone.
    QPointer<RichCardReaderHost> host(this);
    // The comparison is with the last published height, so small steps add up: from 100, a report
    // of 100.4 is dropped, but a following 100.8 is published.
    m_reader->setOnHeightChange([host](double height) {
        if (host && std::abs(host->m_height - height) > readerHostHeightTolerance)
            host->setHeight(height);
    });
    m_reader->setOnRenderComplete([host](std::optional<double> height) {
        if (!host)
            return;
        // The height goes out before the rendered state, so whoever reacts to the state already
        // reads the new height. A missing height still completes the render.
        if (height && std::abs(*height - host->m_height) > readerHostHeightTolerance)
            host->setHeight(*height);
        host->setRendered(true);
    });
    // The remembered side and theme stay; the next completed render makes isShowing true for them
    // again.
    m_reader->setOnContentInvalidated([host] {
        if (host)
            host->setRendered(false);
    });
    m_reader->setOnImageTap([host](const QString &source, const std::optional<QString> &caption) {
        if (host)
            host->imageTap(source, caption);
    });
}

RichCardReaderHost::~RichCardReaderHost() = default;

QObject *RichCardReaderHost::webView() const { return m_reader->webView(); }

void RichCardReaderHost::setHeight(double height)
{
    m_height = height;
    emit heightChanged();
}

void RichCardReaderHost::setRendered(bool rendered)
{
    publishValue(this, m_isRendered, rendered, &RichCardReaderHost::isRenderedChanged);
}

void RichCardReaderHost::render(const CardSideDocument &side, const QString &theme)
{
    // Also skips a repeated request while the first is still rendering, so the page is not
    // restarted.
    if (m_renderedSide == side && m_renderedTheme == theme)
        return;
    m_renderedSide = side;
    m_renderedTheme = theme;
    // Cleared before the reader is called; the other way round, a completion reported during the
    // call would be overwritten.
    setRendered(false);
    m_reader->render(side, theme);
}

bool RichCardReaderHost::isShowing(const CardSideDocument &side, const QString &theme) const
{
    return m_isRendered && m_renderedSide == side && m_renderedTheme == theme;
}

bool RichCardReaderHost::renderSide(const QJsonObject &side, const QString &theme)
{
    const std::optional<CardSideDocument> read = readerHostSide(side);
    // Unreadable JSON leaves the side shown so far untouched.
    if (!read)
        return false;
    render(*read, theme);
    return true;
}

bool RichCardReaderHost::isShowingSide(const QJsonObject &side, const QString &theme) const
{
    const std::optional<CardSideDocument> read = readerHostSide(side);
    return read && isShowing(*read, theme);
}

QStringList RichCardReaderHost::previewTexts(const CardSideDocument &side)
{
    QStringList rows;
    const qsizetype count = std::min(side.blocks.size(), readerHostPreviewBlockCount);
    for (qsizetype index = 0; index < count; ++index) {
        const BlockKind &kind = side.blocks[index].kind;
        const bool showsText = kind.as<BlockKind::Paragraph>() || kind.as<BlockKind::Heading>() || kind.as<BlockKind::List>()
            || kind.as<BlockKind::Quote>() || kind.as<BlockKind::CodeBlock>();
        // Other kinds of block give no row, while a text block without preview text gives an empty
        // one.
        if (showsText)
            rows.push_back(kind.previewText().value_or(QString()));
    }
    return rows;
}

QStringList RichCardReaderHost::previewTextsOfSide(const QJsonObject &side)
{
    const std::optional<CardSideDocument> read = readerHostSide(side);
    return read ? previewTexts(*read) : QStringList();
}

std::optional<QUuid> RichCardReaderHost::tappedAttachmentID(const QString &source)
{
    // QUrl folds the scheme to lower case; the page's own addresses are written exactly so.
    if (!source.startsWith(QLatin1String("tavrel-media:")))
        return std::nullopt;
    const QUrl url(source, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // The last non-empty piece of the path must be the ID, so a trailing slash does no harm.
    const QStringList pieces = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    return parseUuidText(QStringView(pieces.last()));
}

void RichCardReaderHost::imageTap(const QString &source, const std::optional<QString> &caption)
{
    // Without a listener the image data is not fetched at all.
    if (!isSignalConnected(QMetaMethod::fromSignal(&RichCardReaderHost::imageTapped)))
        return;
    CardImageTap tap;
    tap.attachmentID = tappedAttachmentID(source);
    // A tap on an image with another address, or without a loader, is still reported, just without
    // data.
    if (tap.attachmentID && m_imageData)
        tap.data = m_imageData(*tap.attachmentID);
    // An empty caption counts as none, so captionValue gives an invalid QVariant for it.
    tap.caption = caption && !caption->isEmpty() ? caption : std::nullopt;
    emit imageTapped(tap);
}

} // namespace tavrel
