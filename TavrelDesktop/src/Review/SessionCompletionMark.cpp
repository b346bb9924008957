/*
 * Paints a round badge holding a check or a flame, from nothing but the item's size and its stored
 * properties. The setters go through `assign`, which emits appearanceChanged only on a real
 * change, and the constructor ties that signal to update(), so a new value leads to a repaint.
 * There is no timer here: a flickering flame moves only when the caller sets a new elapsed time,
 * which paint() passes to flameFlicker.
 */
#include "SessionCompletionMark.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrel {

namespace {
// In the mark's own 190-point square.
constexpr double markCentre = SessionCompletionMark::sidePoints / 2.0;
constexpr double markDiscRadius = 62.0;
// Must stay below markCentre (95) or the item's edge would cut the glow; 92 leaves 3 points on
// each side.
constexpr double markGlowRadius = 92.0;
constexpr double markUnlitOpacity = 0.35;

// Spans 66 to 126 across and 75 to 117 down, so its middle (96, 96) lies about on the badge's
// centre. The path is open and meant to be stroked, not filled.
QPainterPath completionCheckPath()
{
    QPainterPath path;
    path.moveTo(66.0, 97.0);
    path.lineTo(86.0, 117.0);
    path.lineTo(126.0, 75.0);
    return path;
}

// A flame whose tip leans to the right, standing on `base`; `size` scales it as a whole.
QPainterPath completionFlamePath(QPointF base, double size, double scaleX, double scaleY)
{
    // The points are written with y growing upwards from the base, while the painter's y grows
    // downwards, hence the minus. With the base at (95, 130) and all scales 1, the tip (8, 76)
    // lands at (103, 54).
    auto at = [&](double x, double y) { return QPointF(base.x() + x * size * scaleX, base.y() - y * size * scaleY); };
    QPainterPath path;
    path.moveTo(at(0.0, 0.0));
    path.cubicTo(at(-26.0, 0.0), at(-34.0, 22.0), at(-22.0, 42.0));
    path.cubicTo(at(-14.0, 56.0), at(4.0, 60.0), at(8.0, 76.0));
    path.cubicTo(at(14.0, 62.0), at(28.0, 50.0), at(27.0, 32.0));
    path.cubicTo(at(26.0, 12.0), at(18.0, 0.0), at(0.0, 0.0));
    path.closeSubpath();
    return path;
}
} // namespace

FlameFlicker flameFlicker(bool isFlickering, double elapsed)
{
    if (!isFlickering)
        return {};
    // The width stays within 0.96 to 1.04 and the height within 0.90 to 1.10. At elapsed 0 the
    // height is exactly 1, but the phase of 1.0 puts the width at about 1.034. All three
    // frequencies are multiples of 0.1 Hz, so the motion repeats every 10 seconds.
    constexpr double tau = 2.0 * std::numbers::pi;
    // Two unrelated frequencies, so the sway never looks like a plain pulse.
    return {1.0 + 0.04 * std::sin(tau * 2.3 * elapsed + 1.0),
            1.0 + 0.07 * std::sin(tau * 3.1 * elapsed) + 0.03 * std::sin(tau * 7.3 * elapsed)};
}

SessionCompletionMark::SessionCompletionMark(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setImplicitSize(sidePoints, sidePoints);
    setAcceptedMouseButtons(Qt::NoButton);
    setAntialiasing(true);
    connect(this, &SessionCompletionMark::appearanceChanged, this, [this] { update(); });
}

SessionCompletionMark::~SessionCompletionMark() = default;

template <typename T> void SessionCompletionMark::assign(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    emit appearanceChanged();
}

void SessionCompletionMark::setKind(Kind value) { assign(markKind, value); }
void SessionCompletionMark::setLit(bool value) { assign(lit, value); }
void SessionCompletionMark::setFlickering(bool value) { assign(flickering, value); }
void SessionCompletionMark::setElapsed(double value) { assign(elapsedSeconds, value); }
void SessionCompletionMark::setFillTop(const QColor &value) { assign(top, value); }
void SessionCompletionMark::setFillBottom(const QColor &value) { assign(bottom, value); }
void SessionCompletionMark::setGlow(const QColor &value) { assign(glowColour, value); }

void SessionCompletionMark::paint(QPainter *painter)
{
    const double side = std::min(width(), height());
    if (side <= 0.0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Centres the largest square that fits, then scales so that the code below can work in
    // 190-point units. A 300 by 200 item gives side 200, a shift of 50 across and a scale of about
    // 1.05.
    painter->translate((width() - side) / 2.0, (height() - side) / 2.0);
    painter->scale(side / sidePoints, side / sidePoints);
    const QPointF centre(markCentre, markCentre);

    if (lit) {
        QRadialGradient halo(centre, markGlowRadius);
        QColor inner = glowColour;
        // Replaces the alpha of the glow colour, whereas the unlit branch multiplies it.
        inner.setAlphaF(0.45f);
        QColor outer = glowColour;
        outer.setAlphaF(0.0f);
        // The fade starts at the disc's rim, 62 / 92 or about 0.67 of the radius. The disc is
        // painted afterwards and covers the even part inside it.
        halo.setColorAt(markDiscRadius / markGlowRadius, inner);
        halo.setColorAt(1.0, outer);
        painter->setPen(Qt::NoPen);
        painter->setBrush(halo);
        painter->drawEllipse(centre, markGlowRadius, markGlowRadius);

        QLinearGradient fill(QPointF(markCentre, markCentre - markDiscRadius),
                             QPointF(markCentre, markCentre + markDiscRadius));
        fill.setColorAt(0.0, top);
        fill.setColorAt(1.0, bottom);
        painter->setBrush(fill);
        painter->drawEllipse(centre, markDiscRadius, markDiscRadius);
    } else {
        // Unlit: only a faint ring in the glow colour.
        QColor ring = glowColour;
        ring.setAlphaF(float(ring.alphaF() * markUnlitOpacity));
        painter->setPen(QPen(ring, 6.0));
        painter->setBrush(Qt::NoBrush);
        // The 6-point pen is centred on the outline, so a radius of 59 puts the ring's outer edge
        // at 62, the same as the lit disc.
        painter->drawEllipse(centre, markDiscRadius - 3.0, markDiscRadius - 3.0);
    }

    QColor symbol = lit ? QColor(Qt::white) : glowColour;
    if (!lit)
        symbol.setAlphaF(float(symbol.alphaF() * markUnlitOpacity));
    if (markKind == Kind::Check) {
        painter->setPen(QPen(symbol, 14.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(completionCheckPath());
    } else {
        const FlameFlicker sway = flameFlicker(flickering, elapsedSeconds);
        painter->setPen(Qt::NoPen);
        painter->setBrush(symbol);
        const QPointF base(markCentre, 130.0);
        painter->drawPath(completionFlamePath(base, 1.0, sway.scaleX, sway.scaleY));
        if (lit) {
            // The inner tongue in the disc's warmer colour sways against the outer flame.
            painter->setBrush(bottom);
            // The two scales are swapped on purpose: the tongue widens as the flame grows taller.
            // Both stand on the same base, and at 0.45 the tongue is about 34 points high against
            // 76.
            painter->drawPath(completionFlamePath(base, 0.45, sway.scaleY, sway.scaleX));
        }
    }
    painter->restore();
}

} // namespace tavrel
