/*
 * Turns a formula's source and an image block's bytes into values that QML can bind to. A new
 * formula is rendered as soon as it is set. Image bytes wait until the component is complete, then
 * are decoded and stored in the card image provider under a generated key, from which the image
 * URL is built. That key also tells whether there is a picture at all, so storing, replacing and
 * removing pictures all turn on it.
 */
#include "Review/ReviewBlockPresentation.h"

#include "CardContent/FormulaRenderer.h"
#include "Deck/CardImageViewerState.h"

#include <QImage>

#include <algorithm>

namespace tavrel {

ReviewFormulaText::ReviewFormulaText(QObject *parent) : QObject(parent) {}

void ReviewFormulaText::setLatex(const QString &latex)
{
    // An empty source renders as nothing, which is what a new object shows.
    if (latex == m_latex)
        return;
    m_latex = latex;
    const FormulaRenderResult result = UnicodeFormulaRenderer().render(latex);
    m_displayText = result.displayText.isEmpty() ? latex : result.displayText;
    m_isRawSource = result.kind == FormulaRenderResult::Kind::rawSource;
    emit latexChanged();
}

ReviewImageBlockPicture::ReviewImageBlockPicture(QObject *parent) : QObject(parent) {}

ReviewImageBlockPicture::~ReviewImageBlockPicture() { drop(); }

void ReviewImageBlockPicture::setData(const QByteArray &data)
{
    if (data == m_data)
        return;
    m_data = data;
    // Before completion the bytes are only kept and nothing is emitted; componentComplete()
    // decodes whatever was set last.
    if (m_isComplete)
        decode();
}

void ReviewImageBlockPicture::componentComplete()
{
    m_isComplete = true;
    decode();
}

void ReviewImageBlockPicture::decode()
{
    // The old picture goes first, while m_key still names it; once the key is overwritten, its
    // entry could no longer be removed.
    drop();
    m_size = {};
    const QImage decoded = m_data.isEmpty() ? QImage() : QImage::fromData(m_data);
    CardImageProvider *images = decoded.isNull() ? nullptr : cardImageProvider(this);
    if (images) {
        // A key of its own each time, so an Image item never shows a cached earlier picture.
        m_key = QStringLiteral("review-block-%1-%2").arg(reinterpret_cast<quintptr>(this), 0, 16).arg(++m_pictures);
        m_size = QSizeF(decoded.size());
        images->put(m_key, decoded);
    }
    // Emitted on failure too, so that a picture replaced by empty or undecodable bytes gives way
    // to the placeholder.
    emit pictureChanged();
}

QUrl ReviewImageBlockPicture::source() const
{
    if (!decodes())
        return {};
    return QUrl(QStringLiteral("image://%1/%2").arg(CardImageProvider::providerId(), m_key));
}

QSizeF ReviewImageBlockPicture::fittedSize(double width) const { return decodes() ? fitted(m_size, width) : QSizeF(0, 0); }

QSizeF ReviewImageBlockPicture::fitted(QSizeF picture, double width)
{
    if (picture.width() <= 0 || picture.height() <= 0 || width <= 0)
        return {0, 0};
    // The tighter bound wins. For a width of 400, a 1000 by 500 picture gets min(0.4, 0.56) and
    // becomes 400 by 200, while a 100 by 100 one gets min(4, 2.8) and becomes 280 by 280.
    const double scale = std::min(width / picture.width(), maximumHeight / picture.height());
    return {picture.width() * scale, picture.height() * scale};
}

void ReviewImageBlockPicture::drop()
{
    if (m_key.isEmpty())
        return;
    if (CardImageProvider *images = cardImageProvider(this))
        images->remove(m_key);
    m_key.clear();
}

} // namespace tavrel
