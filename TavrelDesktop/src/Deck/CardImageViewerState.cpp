/*
 * Decodes a picture, publishes it to QML through an image provider and keeps the zoom and pan it
 * is shown with. present() puts the decoded image in the provider's map under a new key, source()
 * builds the URL from that key, and the engine answers the URL through requestImage(). View steps
 * run through changeView(), which signals when the geometry moved. The map may be read from a
 * loading thread while a viewer changes it, so its accesses hold the mutex.
 */
#include "Deck/CardImageViewerState.h"

#include <QInputDevice>
#include <QMutexLocker>
#include <QQmlEngine>

#include <functional>

namespace tavrel {

// --- The provider --------------------------------------------------------------------------------

CardImageProvider::CardImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString CardImageProvider::providerId() { return QStringLiteral("tavrelcardimage"); }

QImage CardImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QImage image;
    {
        // The lock covers just the lookup and a shallow copy. QImage shares its pixels by
        // reference count, so the copy stays valid after remove() erases the entry.
        QMutexLocker lock(&m_mutex);
        const auto found = m_images.find(id);
        if (found != m_images.end())
            image = found->second;
    }
    // Qt may pass no size pointer. An unknown key leaves the image null, and its size is then 0 by
    // 0.
    if (size)
        *size = image.size();
    // Shown at its own pixels: the viewer scales the item, not the image.
    Q_UNUSED(requestedSize);
    return image;
}

void CardImageProvider::put(const QString &key, const QImage &image)
{
    QMutexLocker lock(&m_mutex);
    m_images[key] = image;
}

void CardImageProvider::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_images.erase(key);
}

// --- The viewer ----------------------------------------------------------------------------------

CardImageViewerState::CardImageViewerState(QObject *parent) : QObject(parent) {}

CardImageViewerState::~CardImageViewerState() { dropImage(); }

QUrl CardImageViewerState::source() const
{
    if (!m_isPresented)
        return {};
    return QUrl(QStringLiteral("image://%1/%2").arg(CardImageProvider::providerId(), m_key));
}

CardImageProvider *cardImageProvider(const QObject *inEngineOf)
{
    QQmlEngine *engine = qmlEngine(inEngineOf);
    if (!engine)
        return nullptr;
    // The engine owns its providers; the first user of an engine adds this one.
    if (auto *existing = dynamic_cast<CardImageProvider *>(engine->imageProvider(CardImageProvider::providerId())))
        return existing;
    auto *made = new CardImageProvider;
    // The engine takes ownership here, so nothing in this code deletes the provider.
    engine->addImageProvider(CardImageProvider::providerId(), made);
    return made;
}

CardImageProvider *CardImageViewerState::provider() { return cardImageProvider(this); }

bool CardImageViewerState::present(const QVariant &image, const QString &caption)
{
    QImage decoded;
    if (image.metaType() == QMetaType::fromType<QImage>())
        decoded = image.value<QImage>();
    else if (image.canConvert<QByteArray>())
        decoded = QImage::fromData(image.toByteArray());
    // Both failure checks come before dropImage(), so a failed call leaves the picture already
    // shown, its caption and its view untouched.
    if (decoded.isNull())
        return false;
    CardImageProvider *images = provider();
    if (!images)
        return false;
    // The old entry goes while m_key still names it. The new key joins the object's address in hex
    // with a counter, so viewers sharing one provider don't collide: an object at 0x7f10
    // presenting for the third time gets "7f10-3".
    dropImage();
    // A new key every time, so the Image item never shows a cached earlier picture.
    m_key = QStringLiteral("%1-%2").arg(reinterpret_cast<quintptr>(this), 0, 16).arg(++m_presentations);
    // The image must be in the map before presentedChanged, because QML may request the new source
    // as soon as it hears the signal.
    images->put(m_key, decoded);
    m_caption = caption.trimmed().isEmpty() ? QString() : caption;
    m_geometry.image = QSizeF(decoded.size());
    m_geometry.resetView();
    m_isPresented = true;
    emit presentedChanged();
    emit viewChanged();
    return true;
}

void CardImageViewerState::close()
{
    if (!m_isPresented)
        return;
    dropImage();
    m_isPresented = false;
    m_caption.clear();
    emit presentedChanged();
}

// Looks the provider up directly instead of through cardImageProvider(), which would add one to
// the engine just to remove nothing from it. Without an engine only the key is cleared.
void CardImageViewerState::dropImage()
{
    if (m_key.isEmpty())
        return;
    if (QQmlEngine *engine = qmlEngine(this)) {
        if (auto *images = dynamic_cast<CardImageProvider *>(engine->imageProvider(CardImageProvider::providerId())))
            images->remove(m_key);
    }
    m_key.clear();
}

void CardImageViewerState::changeView(const std::function<void(ImageViewerGeometry &)> &step)
{
    // The copy lets a step that ends where it began, in zoom, offset, view and image size, stay
    // silent.
    const ImageViewerGeometry before = m_geometry;
    step(m_geometry);
    if (m_geometry.zoom != before.zoom || m_geometry.offset != before.offset || m_geometry.view != before.view
        || m_geometry.image != before.image)
        emit viewChanged();
}

void CardImageViewerState::setViewSize(double width, double height)
{
    changeView([&](ImageViewerGeometry &geometry) { geometry.resize(QSizeF(width, height)); });
}

void CardImageViewerState::zoomIn()
{
    changeView([](ImageViewerGeometry &geometry) { geometry.zoomIn(); });
}

void CardImageViewerState::zoomOut()
{
    changeView([](ImageViewerGeometry &geometry) { geometry.zoomOut(); });
}

void CardImageViewerState::fitToScreen()
{
    changeView([](ImageViewerGeometry &geometry) { geometry.resetView(); });
}

void CardImageViewerState::toggleZoom()
{
    changeView([](ImageViewerGeometry &geometry) { geometry.toggleZoom(); });
}

bool CardImageViewerState::wheel(QPointF angleDelta, QPointF pixelDelta, int deviceType, int phase, bool zoomModifier,
                                 QPointF position)
{
    const ImageViewerGeometry::WheelSource source = ImageViewerGeometry::wheelSource(
        deviceType == static_cast<int>(QInputDevice::DeviceType::TouchPad), phase != Qt::NoScrollPhase);
    bool used = false;
    changeView([&](ImageViewerGeometry &geometry) {
        // changeView() runs the step before it returns, so the captured flag is set by the time it
        // is read below.
        used = geometry.wheel(angleDelta, pixelDelta, source, zoomModifier, position);
    });
    return used;
}

void CardImageViewerState::pinch(double factor, QPointF position)
{
    changeView([&](ImageViewerGeometry &geometry) { geometry.pinch(factor, position); });
}

void CardImageViewerState::dragTo(double translationX, double translationY)
{
    changeView([&](ImageViewerGeometry &geometry) { geometry.dragTo(QPointF(translationX, translationY)); });
}

void CardImageViewerState::endDrag()
{
    changeView([](ImageViewerGeometry &geometry) { geometry.endDrag(); });
}

} // namespace tavrel
