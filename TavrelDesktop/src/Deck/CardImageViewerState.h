#pragma once

// The card image viewer's state for its overlay: the image shown (served to QML by an image provider
// of the overlay's engine), its caption, and the zoom and pan of ImageViewerGeometry, with the keys,
// buttons, wheel, trackpad, pinch, drag and double tap turned into its steps. One image at a time:
// presenting another replaces it at once. Main thread only, except the provider's lookups.

#include "Deck/ImageViewerGeometry.h"

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QPointF>

#include <functional>
#include <map>

namespace tavrel {

// Hands the viewer's images to Image items: "image://tavrelcardimage/<key>". The engine owns it;
// viewers put and take their images by key. Lookups may come from the image loading thread.
class CardImageProvider final : public QQuickImageProvider {
public:
    CardImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    void put(const QString &key, const QImage &image);
    void remove(const QString &key);

    // The provider's name in image URLs.
    static QString providerId();

private:
    QMutex m_mutex;
    std::map<QString, QImage> m_images;
};

// The card image provider of the engine that `inEngineOf` lives in, added on first use; none outside
// an engine.
[[nodiscard]] CardImageProvider *cardImageProvider(const QObject *inEngineOf);

class CardImageViewerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY presentedChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY presentedChanged)
    // Empty when there is none; no capsule is shown then.
    Q_PROPERTY(QString caption READ caption NOTIFY presentedChanged)
    Q_PROPERTY(double zoom READ zoom NOTIFY viewChanged)
    // The image's frame, centred in the view and moved by the offset.
    Q_PROPERTY(double displayedWidth READ displayedWidth NOTIFY viewChanged)
    Q_PROPERTY(double displayedHeight READ displayedHeight NOTIFY viewChanged)
    Q_PROPERTY(double offsetX READ offsetX NOTIFY viewChanged)
    Q_PROPERTY(double offsetY READ offsetY NOTIFY viewChanged)

public:
    explicit CardImageViewerState(QObject *parent = nullptr);
    ~CardImageViewerState() override;

    [[nodiscard]] bool isPresented() const { return m_isPresented; }
    [[nodiscard]] QUrl source() const;
    [[nodiscard]] const QString &caption() const { return m_caption; }
    [[nodiscard]] double zoom() const { return m_geometry.zoom; }
    [[nodiscard]] double displayedWidth() const { return m_geometry.displayedSize().width(); }
    [[nodiscard]] double displayedHeight() const { return m_geometry.displayedSize().height(); }
    [[nodiscard]] double offsetX() const { return m_geometry.offset.x(); }
    [[nodiscard]] double offsetY() const { return m_geometry.offset.y(); }
    [[nodiscard]] const ImageViewerGeometry &geometry() const { return m_geometry; }

    // Shows the image (its encoded bytes, or a QImage), replacing one already shown, fitted and
    // centred. Bytes that do not decode to an image open nothing and answer false.
    Q_INVOKABLE bool present(const QVariant &image, const QString &caption = QString());
    Q_INVOKABLE void close();

    // The overlay's size; the zoom stays and the offset is clamped again.
    Q_INVOKABLE void setViewSize(double width, double height);
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void fitToScreen();
    Q_INVOKABLE void toggleZoom();
    // A wheel or trackpad event at a point of the overlay, with the type of the device that sent it
    // (QInputDevice::DeviceType) and its scroll phase (Qt::ScrollPhase); answers whether it was used.
    Q_INVOKABLE bool wheel(QPointF angleDelta, QPointF pixelDelta, int deviceType, int phase, bool zoomModifier,
                           QPointF position);
    Q_INVOKABLE void pinch(double factor, QPointF position);
    Q_INVOKABLE void dragTo(double translationX, double translationY);
    Q_INVOKABLE void endDrag();

signals:
    void presentedChanged();
    void viewChanged();

private:
    [[nodiscard]] CardImageProvider *provider();
    void dropImage();
    void changeView(const std::function<void(ImageViewerGeometry &)> &step);

    ImageViewerGeometry m_geometry;
    bool m_isPresented = false;
    QString m_caption;
    QString m_key;
    int m_presentations = 0;
};

} // namespace tavrel
