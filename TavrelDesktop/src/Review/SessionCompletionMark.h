#pragma once

// The completion badge of the session summary: a check, or the streak flame on the first session of
// the day. It draws itself 190 points square (scaled to the size it is given), lit in its gradient
// with a glow or unlit in a faint outline; a flickering flame sways as a function of the elapsed time
// the caller sets, so every frame is reproducible.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

// The flame's vertical and horizontal scale at `elapsed` seconds; exactly 1 while not flickering.
struct FlameFlicker {
    double scaleX = 1.0;
    double scaleY = 1.0;

    friend bool operator==(const FlameFlicker &, const FlameFlicker &) = default;
};
[[nodiscard]] FlameFlicker flameFlicker(bool isFlickering, double elapsed);

class SessionCompletionMark : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY appearanceChanged)
    Q_PROPERTY(bool isLit READ isLit WRITE setLit NOTIFY appearanceChanged)
    Q_PROPERTY(bool isFlickering READ isFlickering WRITE setFlickering NOTIFY appearanceChanged)
    Q_PROPERTY(double elapsed READ elapsed WRITE setElapsed NOTIFY appearanceChanged)
    // The kind's gradient (top to bottom) and glow: the palette's check or flame colours.
    Q_PROPERTY(QColor fillTop READ fillTop WRITE setFillTop NOTIFY appearanceChanged)
    Q_PROPERTY(QColor fillBottom READ fillBottom WRITE setFillBottom NOTIFY appearanceChanged)
    Q_PROPERTY(QColor glow READ glow WRITE setGlow NOTIFY appearanceChanged)

public:
    // Capitalised: QML reaches only enum keys that start with a capital letter.
    enum class Kind { Check, Flame };
    Q_ENUM(Kind)

    static constexpr double sidePoints = 190.0;

    explicit SessionCompletionMark(QQuickItem *parent = nullptr);
    ~SessionCompletionMark() override;

    [[nodiscard]] Kind kind() const { return markKind; }
    void setKind(Kind value);
    [[nodiscard]] bool isLit() const { return lit; }
    void setLit(bool value);
    [[nodiscard]] bool isFlickering() const { return flickering; }
    void setFlickering(bool value);
    [[nodiscard]] double elapsed() const { return elapsedSeconds; }
    void setElapsed(double value);
    [[nodiscard]] QColor fillTop() const { return top; }
    void setFillTop(const QColor &value);
    [[nodiscard]] QColor fillBottom() const { return bottom; }
    void setFillBottom(const QColor &value);
    [[nodiscard]] QColor glow() const { return glowColour; }
    void setGlow(const QColor &value);

    void paint(QPainter *painter) override;

signals:
    void appearanceChanged();

private:
    template <typename T> void assign(T &field, const T &value);

    Kind markKind = Kind::Check;
    bool lit = false;
    bool flickering = false;
    double elapsedSeconds = 0.0;
    QColor top;
    QColor bottom;
    QColor glowColour;
};

} // namespace tavrel
