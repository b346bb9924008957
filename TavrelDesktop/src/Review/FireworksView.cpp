/*
 * Computes each frame of the salute from scratch and paints it. fireworkDots() turns the script,
 * the elapsed time and the item's size into a list of dots, and paint() draws them as filled
 * circles. The setters store a changed value, emit its signal and schedule a repaint, so advancing
 * elapsed is what animates the picture.
 */
#include "FireworksView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavrel {

namespace {
constexpr double fireworkRiseRadius = 3.0;
constexpr double fireworkSparkRadius = 3.2;
// How far a spark falls by the end of its fade, as a fraction of the area's height.
constexpr double fireworkSparkFall = 0.06;

// Wraps any tint index, negative ones included, into the palette: for -1 of 5 colours, -1 % 5 is
// -1, adding 5 gives 4, and the last % 5 keeps 4.
int fireworkColourIndex(int tintIndex, int colourCount)
{
    const int count = std::max(colourCount, 1);
    return ((tintIndex % count) + count) % count;
}
} // namespace

std::vector<FireworkDot> fireworkDots(const SessionSaluteScript &script, double elapsed, QSizeF size,
                                      int colourCount)
{
    std::vector<FireworkDot> dots;
    const double shortSide = std::min(size.width(), size.height());
    for (const SessionSaluteScript::Shell &shell : script.shells) {
        // The start is inclusive and the end exclusive, so a shell adds no dots from endsAt() on.
        if (elapsed < shell.launchAt || elapsed >= shell.endsAt())
            continue;
        const int colour = fireworkColourIndex(shell.tintIndex, colourCount);
        const double burstX = shell.centre.x() * size.width();
        const double burstY = shell.centre.y() * size.height();
        if (elapsed < shell.burstAt()) {
            // Rising from the bottom edge with an ease-out, slowing into the burst.
            const double rise = (elapsed - shell.launchAt) / SessionSaluteScript::riseSeconds;
            // Halfway up, rise 0.5 gives eased 0.75: in an area 400 high with the burst at 100, y
            // is 400 - 300 * 0.75 = 175.
            const double eased = 1.0 - (1.0 - rise) * (1.0 - rise);
            const double y = size.height() + (burstY - size.height()) * eased;
            dots.push_back({QPointF(burstX, y), fireworkRiseRadius, 1.0, colour, true});
            continue;
        }
        // At progress 0.5 the sparks have covered 0.75 of their distance, opacity is 0.5, the
        // radius is 3.2 * 0.75 = 2.4 and the fall is 0.06 * 0.25 = 0.015 of the height.
        const double progress = std::clamp((elapsed - shell.burstAt()) / shell.fadeSeconds, 0.0, 1.0);
        const double spread = 1.0 - (1.0 - progress) * (1.0 - progress);
        // The whole burst shares this moving origin: drift grows linearly, the fall with the
        // square of progress.
        const QPointF origin(burstX + shell.drift.x() * size.width() * progress,
                             burstY + shell.drift.y() * size.height() * progress
                                 + fireworkSparkFall * size.height() * progress * progress);
        const double opacity = 1.0 - progress;
        const double radius = fireworkSparkRadius * (1.0 - 0.5 * progress);
        for (const SessionSaluteScript::Spark &spark : shell.sparks) {
            // Scaling by the shorter side on both axes keeps the burst round in a wide or tall
            // area.
            const double travelled = spark.distance * shortSide * spread;
            dots.push_back({origin + QPointF(std::cos(spark.angle) * travelled, std::sin(spark.angle) * travelled),
                            radius, opacity, colour, false});
        }
    }
    return dots;
}

FireworksView::FireworksView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setAntialiasing(true);
}

FireworksView::~FireworksView() = default;

QVariant FireworksView::scriptValue() const
{
    return hasScript ? QVariant::fromValue(script) : QVariant();
}

void FireworksView::setScriptValue(const QVariant &value)
{
    // The type must match exactly; any other value, such as undefined from QML, clears the script.
    if (value.metaType() == QMetaType::fromType<SessionSaluteScript>()) {
        setScript(value.value<SessionSaluteScript>());
        return;
    }
    if (!hasScript)
        return;
    hasScript = false;
    script = {};
    emit scriptChanged();
    update();
}

void FireworksView::setScript(const SessionSaluteScript &value)
{
    // hasScript is tested too, so a first script equal to the default one still counts as a
    // change.
    if (hasScript && script == value)
        return;
    script = value;
    hasScript = true;
    emit scriptChanged();
    update();
}

void FireworksView::setSparkColors(const QList<QColor> &value)
{
    if (colours == value)
        return;
    colours = value;
    emit sparkColorsChanged();
    update();
}

void FireworksView::setElapsed(double value)
{
    if (elapsedSeconds == value)
        return;
    elapsedSeconds = value;
    emit elapsedChanged();
    update();
}

void FireworksView::paint(QPainter *painter)
{
    // With no colours, fireworkDots() would still hand out index 0, which at() cannot look up.
    if (!hasScript || colours.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (const FireworkDot &dot : fireworkDots(script, elapsedSeconds, size(), int(colours.size()))) {
        QColor colour = colours.at(dot.colourIndex);
        // Multiplying keeps a translucent palette colour translucent as it fades.
        colour.setAlphaF(float(colour.alphaF() * dot.opacity));
        painter->setBrush(colour);
        painter->drawEllipse(dot.centre, dot.radius, dot.radius);
    }
}

} // namespace tavrel
