#pragma once

// The progress panel's two painted widgets and the rules behind them: a capsule meter filled to a
// fraction, and a capsule bar of the cards by status. Their geometry is a pure function of their
// inputs, exposed as properties so that tests read it rather than pixels.

#include "Progress/ProgressAnalytics.h"

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

// A fraction as a whole percentage, halves away from zero, values above 1 as they come ("120%");
// "—" for a fraction that is not finite.
[[nodiscard]] QString percentText(double fraction);
// The fraction clamped to 0...1 (0 when not finite) times the width.
[[nodiscard]] double desktopMeterFillWidth(double progress, double width);

// One segment of the status bar: the status's raw value ("mastered", "inProcess", "failed", "new").
struct DesktopStatusSegment {
    QString status;
    double x = 0;
    double width = 0;

    friend bool operator==(const DesktopStatusSegment &, const DesktopStatusSegment &) = default;
};

// The statuses in the bar's order, mastered, in process, failed, new, each with a count of at least 1:
// max(count × (W − 6) ÷ total, 3) wide (the 6 points are the three gaps, set aside whatever shows),
// 2 points apart; nothing for an empty breakdown or bar.
[[nodiscard]] QList<DesktopStatusSegment> desktopStatusSegments(const MasteryBreakdown &breakdown, double width);

class DesktopMeter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    // The fill's colour while `tinted`; the accent gradient otherwise.
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY appearanceChanged)
    Q_PROPERTY(bool tinted READ tinted WRITE setTinted NOTIFY appearanceChanged)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gradientStart READ gradientStart WRITE setGradientStart NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gradientEnd READ gradientEnd WRITE setGradientEnd NOTIFY appearanceChanged)
    Q_PROPERTY(double fillWidth READ fillWidth NOTIFY fillWidthChanged)

public:
    explicit DesktopMeter(QQuickItem *parent = nullptr);

    [[nodiscard]] double progress() const { return m_progress; }
    void setProgress(double progress);
    [[nodiscard]] QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);
    [[nodiscard]] bool tinted() const { return m_tinted; }
    void setTinted(bool tinted);
    [[nodiscard]] QColor trackColor() const { return m_track; }
    void setTrackColor(const QColor &color);
    [[nodiscard]] QColor gradientStart() const { return m_start; }
    void setGradientStart(const QColor &color);
    [[nodiscard]] QColor gradientEnd() const { return m_end; }
    void setGradientEnd(const QColor &color);
    [[nodiscard]] double fillWidth() const { return desktopMeterFillWidth(m_progress, width()); }

    void paint(QPainter *painter) override;

signals:
    void progressChanged();
    void appearanceChanged();
    void fillWidthChanged();

private:
    double m_progress = 0;
    QColor m_tint;
    bool m_tinted = false;
    QColor m_track;
    QColor m_start;
    QColor m_end;
};

class DesktopStatusBar : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 newCount READ newCount WRITE setNewCount NOTIFY breakdownChanged)
    Q_PROPERTY(qint64 inProcessCount READ inProcessCount WRITE setInProcessCount NOTIFY breakdownChanged)
    Q_PROPERTY(qint64 failedCount READ failedCount WRITE setFailedCount NOTIFY breakdownChanged)
    Q_PROPERTY(qint64 masteredCount READ masteredCount WRITE setMasteredCount NOTIFY breakdownChanged)
    // Keyed by status raw value: {mastered, inProcess, failed, new}.
    Q_PROPERTY(QVariantMap statusColors READ statusColors WRITE setStatusColors NOTIFY appearanceChanged)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY appearanceChanged)
    // [{status, x, width}] in drawing order.
    Q_PROPERTY(QVariantList segments READ segmentMaps NOTIFY segmentsChanged)

public:
    explicit DesktopStatusBar(QQuickItem *parent = nullptr);

    [[nodiscard]] qint64 newCount() const { return m_breakdown.newCount; }
    void setNewCount(qint64 count);
    [[nodiscard]] qint64 inProcessCount() const { return m_breakdown.inProcessCount; }
    void setInProcessCount(qint64 count);
    [[nodiscard]] qint64 failedCount() const { return m_breakdown.failedCount; }
    void setFailedCount(qint64 count);
    [[nodiscard]] qint64 masteredCount() const { return m_breakdown.masteredCount; }
    void setMasteredCount(qint64 count);
    [[nodiscard]] QVariantMap statusColors() const { return m_colors; }
    void setStatusColors(const QVariantMap &colors);
    [[nodiscard]] QColor trackColor() const { return m_track; }
    void setTrackColor(const QColor &color);
    [[nodiscard]] QList<DesktopStatusSegment> segments() const { return desktopStatusSegments(m_breakdown, width()); }
    [[nodiscard]] QVariantList segmentMaps() const;

    void paint(QPainter *painter) override;

signals:
    void breakdownChanged();
    void appearanceChanged();
    void segmentsChanged();

private:
    void setCount(std::int64_t &member, qint64 count);

    MasteryBreakdown m_breakdown;
    QVariantMap m_colors;
    QColor m_track;
};

} // namespace tavrel
