#include "Progress/ProgressPanelDrawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrel {

QString percentText(double fraction)
{
    const double percent = fraction * 100.0;
    if (!std::isfinite(percent))
        return QStringLiteral("—");
    // std::round takes halves away from zero; adding 0 turns a negative zero into "0".
    return QString::number(std::round(percent) + 0.0, 'f', 0) + QLatin1Char('%');
}

double desktopMeterFillWidth(double progress, double width)
{
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    return clamped * std::max(width, 0.0);
}

QList<DesktopStatusSegment> desktopStatusSegments(const MasteryBreakdown &breakdown, double width)
{
    const std::int64_t total = breakdown.newCount + breakdown.inProcessCount + breakdown.failedCount + breakdown.masteredCount;
    QList<DesktopStatusSegment> segments;
    if (total <= 0 || !(width > 0))
        return segments;
    const std::array<std::pair<const char *, std::int64_t>, 4> statuses{{{"mastered", breakdown.masteredCount},
                                                                         {"inProcess", breakdown.inProcessCount},
                                                                         {"failed", breakdown.failedCount},
                                                                         {"new", breakdown.newCount}}};
    double x = 0;
    for (const auto &[status, count] : statuses) {
        if (count < 1)
            continue;
        const double segmentWidth = std::max(double(count) * (width - 6.0) / double(total), 3.0);
        segments.append(DesktopStatusSegment{QString::fromLatin1(status), x, segmentWidth});
        x += segmentWidth + 2.0;
    }
    return segments;
}

namespace {

QPainterPath desktopCapsule(const QRectF &rect)
{
    QPainterPath path;
    const double radius = std::min(rect.width(), rect.height()) / 2.0;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

DesktopMeter::DesktopMeter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitHeight(9);
    connect(this, &QQuickItem::widthChanged, this, &DesktopMeter::fillWidthChanged);
    connect(this, &DesktopMeter::progressChanged, this, &DesktopMeter::fillWidthChanged);
    connect(this, &DesktopMeter::fillWidthChanged, this, [this] { update(); });
    connect(this, &DesktopMeter::appearanceChanged, this, [this] { update(); });
}

void DesktopMeter::setProgress(double progress)
{
    if (progress == m_progress || (std::isnan(progress) && std::isnan(m_progress)))
        return;
    m_progress = progress;
    emit progressChanged();
}

#define TAVREL_DESKTOP_SETTER(Class, setter, member, signal)                                                          \
    void Class::setter(const QColor &value)                                                                           \
    {                                                                                                                  \
        if (value == member)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit signal();                                                                                                 \
    }

TAVREL_DESKTOP_SETTER(DesktopMeter, setTint, m_tint, appearanceChanged)
TAVREL_DESKTOP_SETTER(DesktopMeter, setTrackColor, m_track, appearanceChanged)
TAVREL_DESKTOP_SETTER(DesktopMeter, setGradientStart, m_start, appearanceChanged)
TAVREL_DESKTOP_SETTER(DesktopMeter, setGradientEnd, m_end, appearanceChanged)
TAVREL_DESKTOP_SETTER(DesktopStatusBar, setTrackColor, m_track, appearanceChanged)

#undef TAVREL_DESKTOP_SETTER

void DesktopMeter::setTinted(bool tinted)
{
    if (tinted == m_tinted)
        return;
    m_tinted = tinted;
    emit appearanceChanged();
}

void DesktopMeter::paint(QPainter *painter)
{
    const QRectF track(0, 0, width(), height());
    if (track.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath trackPath = desktopCapsule(track);
    painter->fillPath(trackPath, m_track);
    const double fill = fillWidth();
    if (fill <= 0)
        return;
    const QRectF fillRect(0, 0, fill, height());
    // The fill is a capsule of its own, kept inside the track's ends.
    const QPainterPath fillPath = desktopCapsule(fillRect).intersected(trackPath);
    if (m_tinted) {
        painter->fillPath(fillPath, m_tint);
        return;
    }
    QLinearGradient gradient(fillRect.topLeft(), fillRect.bottomRight());
    gradient.setColorAt(0, m_start);
    gradient.setColorAt(1, m_end);
    painter->fillPath(fillPath, gradient);
}

DesktopStatusBar::DesktopStatusBar(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitHeight(12);
    connect(this, &QQuickItem::widthChanged, this, &DesktopStatusBar::segmentsChanged);
    connect(this, &DesktopStatusBar::breakdownChanged, this, &DesktopStatusBar::segmentsChanged);
    connect(this, &DesktopStatusBar::segmentsChanged, this, [this] { update(); });
    connect(this, &DesktopStatusBar::appearanceChanged, this, [this] { update(); });
}

void DesktopStatusBar::setCount(std::int64_t &member, qint64 count)
{
    if (member == count)
        return;
    member = count;
    emit breakdownChanged();
}

void DesktopStatusBar::setNewCount(qint64 count) { setCount(m_breakdown.newCount, count); }
void DesktopStatusBar::setInProcessCount(qint64 count) { setCount(m_breakdown.inProcessCount, count); }
void DesktopStatusBar::setFailedCount(qint64 count) { setCount(m_breakdown.failedCount, count); }
void DesktopStatusBar::setMasteredCount(qint64 count) { setCount(m_breakdown.masteredCount, count); }

void DesktopStatusBar::setStatusColors(const QVariantMap &colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    emit appearanceChanged();
}

QVariantList DesktopStatusBar::segmentMaps() const
{
    QVariantList maps;
    for (const DesktopStatusSegment &segment : segments())
        maps.append(QVariantMap{{QStringLiteral("status"), segment.status},
                                {QStringLiteral("x"), segment.x},
                                {QStringLiteral("width"), segment.width}});
    return maps;
}

void DesktopStatusBar::paint(QPainter *painter)
{
    const QRectF bar(0, 0, width(), height());
    if (bar.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath capsule = desktopCapsule(bar);
    painter->fillPath(capsule, m_track);
    // Segments that overflow through their 3-point minimum are cut by the capsule.
    painter->setClipPath(capsule);
    for (const DesktopStatusSegment &segment : segments()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(segment.x, 0, segment.width, height()), 3, 3);
        painter->fillPath(path, m_colors.value(segment.status).value<QColor>());
    }
}

} // namespace tavrel
