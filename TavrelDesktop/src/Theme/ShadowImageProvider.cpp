/*
 * Picks one of the pre-blurred masks for a shape and colours it when the engine asks for the
 * image. nearestShadowMask turns a corner radius and a blur into a mask name, and that name comes
 * back to requestImage as the first part of an id, so both must spell it alike.
 */
#include "ShadowImageProvider.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <array>
#include <span>
#include <cmath>
#include <cstdlib>

namespace tavrel {

namespace {

// The masks scripts/make-shadow-masks writes: every radius with every blur.
constexpr std::array shadowMaskRadii{0, 8, 12, 16, 22, 28};
constexpr std::array shadowMaskBlurs{8, 14, 16, 18, 24};

int nearestShadowValue(std::span<const int> values, double wanted)
{
    // The strict comparison keeps the earlier value on a tie: a wanted 10 gives 8, not 12. The
    // list must not be empty.
    int best = values.front();
    for (int value : values)
        if (std::abs(value - wanted) < std::abs(best - wanted))
            best = value;
    return best;
}

} // namespace

ShadowMask nearestShadowMask(double cornerRadius, double blur)
{
    const int radius = nearestShadowValue(shadowMaskRadii, cornerRadius);
    const int blurRadius = nearestShadowValue(shadowMaskBlurs, blur);
    // Blur 16 spreads 24, and with radius 22 the border is 46.
    const int spread = int(std::ceil(1.5 * blurRadius));
    return ShadowMask{QStringLiteral("shadow-r%1-b%2").arg(radius).arg(blurRadius), radius + spread, spread};
}

ShadowImageProvider::ShadowImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString ShadowImageProvider::providerId()
{
    return QStringLiteral("tavrelshadow");
}

QImage ShadowImageProvider::requestImage(const QString &id, QSize *size, const QSize &)
{
    const qsizetype slash = id.indexOf(u'/');
    const QString maskName = id.left(slash);
    const QColor color = QColor::fromString(QStringLiteral("#") + id.sliced(slash + 1));
    QImage mask(QStringLiteral(":/Tavrel/Desktop/qml/Widgets/shadows/") + maskName + QStringLiteral(".png"));
    // An id without a slash ends here too: left(-1) keeps the whole text and sliced(0) stays in
    // range.
    if (slash < 0 || mask.isNull() || !color.isValid()) {
        if (size)
            *size = QSize();
        return {};
    }
    // The mask's alpha scaled by the colour's own alpha, in the colour.
    QImage tinted = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), color);
    painter.end();
    if (size)
        *size = tinted.size();
    return tinted;
}

} // namespace tavrel
