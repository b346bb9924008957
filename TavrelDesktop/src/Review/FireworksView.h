#pragma once

// The salute drawn over the finished session: each shell rises from the bottom edge, bursts at its
// centre and its sparks fly out, drift and fade. Everything is a function of the script and the
// elapsed time the caller sets, so a frame at a given time is always the same picture. It takes no
// clicks; the screen hides it from accessibility.

#include "ViewModels/Study/SessionSaluteScript.h"

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tavrel {

// One round dot of the frame, in the drawing area's coordinates.
struct FireworkDot {
    QPointF centre;
    double radius = 0.0;
    double opacity = 0.0;
    int colourIndex = 0; // already reduced modulo the palette's size
    bool isRising = false;

    friend bool operator==(const FireworkDot &, const FireworkDot &) = default;
};

// The dots of the frame at `elapsed` seconds after the salute starts, in an area of `size`;
// `colourCount` is the number of spark colours (at least 1 is assumed).
[[nodiscard]] std::vector<FireworkDot> fireworkDots(const SessionSaluteScript &script, double elapsed,
                                                    QSizeF size, int colourCount);

class FireworksView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // A SessionSaluteScript (the choreography's `script`); anything else draws nothing.
    Q_PROPERTY(QVariant script READ scriptValue WRITE setScriptValue NOTIFY scriptChanged)
    Q_PROPERTY(QList<QColor> sparkColors READ sparkColors WRITE setSparkColors NOTIFY sparkColorsChanged)
    // Seconds since the salute started; the screen drives it from its own animation clock.
    Q_PROPERTY(double elapsed READ elapsed WRITE setElapsed NOTIFY elapsedChanged)

public:
    explicit FireworksView(QQuickItem *parent = nullptr);
    ~FireworksView() override;

    [[nodiscard]] QVariant scriptValue() const;
    void setScriptValue(const QVariant &value);
    void setScript(const SessionSaluteScript &value);
    [[nodiscard]] QList<QColor> sparkColors() const { return colours; }
    void setSparkColors(const QList<QColor> &value);
    [[nodiscard]] double elapsed() const { return elapsedSeconds; }
    void setElapsed(double value);

    void paint(QPainter *painter) override;

signals:
    void scriptChanged();
    void sparkColorsChanged();
    void elapsedChanged();

private:
    SessionSaluteScript script;
    bool hasScript = false;
    QList<QColor> colours;
    double elapsedSeconds = 0.0;
};

} // namespace tavrel
