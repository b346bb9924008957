#pragma once

#include <QQuickImageProvider>

namespace tavrel {

// Serves the bundled pre-blurred shadow masks tinted with a colour, so a BorderImage draws a soft
// shadow of any colour without blurring anything at run time. An id is "<mask>/<AARRGGBB>", where
// <mask> names a mask of the Widgets/shadows folder ("shadow-r22-b16"). An unknown mask gives an
// empty image.
class ShadowImageProvider final : public QQuickImageProvider
{
public:
    ShadowImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The provider's name in image URLs ("image://tavrelshadow/...").
    static QString providerId();
};

// The nearest bundled mask for a shape's corner radius and a shadow's blur radius: its name, the
// nine-patch border and how far the shadow spreads beyond the shape.
struct ShadowMask {
    QString name;
    int border = 0;
    int spread = 0;
};
[[nodiscard]] ShadowMask nearestShadowMask(double cornerRadius, double blur);

} // namespace tavrel
