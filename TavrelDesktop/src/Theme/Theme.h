#pragma once

// The design system as one QML singleton: every colour token and alias of the palette resolved for
// the current appearance, the spacing, radius and type scales, the bundled font families, the
// symbol table and the look of the domain's display enumerations.
//
// In QML: `Theme.textPrimary` (flat aliases), `Theme.neutral.sidebar` (palettes in lower case:
// brand, neutral, azure, foreground, interaction, learningState, motivation, reviewRating),
// gradients as {start, end}, `Theme.spacing.md`, `Theme.radius.large`, `Theme.typography.title`,
// and maps keyed by a case's stored text: `Theme.deckAccentColor[accent]`. Every colour is
// re-resolved when `isDark` changes, so bindings follow the appearance.

#include <QColor>
#include <QQmlPropertyMap>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;
class QSettings;

namespace tavrel {

class SystemColorScheme;

class Theme : public QQmlPropertyMap
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The stored appearance preference: "system", "light" or "dark". Writing stores it at once.
    Q_PROPERTY(QString appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    // Whether the screens draw dark: forced by the preference, or the desktop's choice under system.
    Q_PROPERTY(bool isDark READ isDark NOTIFY isDarkChanged)
    // The choices of the appearance setting, in order: {id, title, symbolName}.
    Q_PROPERTY(QVariantList appearanceOptions READ appearanceOptions CONSTANT)

    Q_PROPERTY(QObject *brand READ brand CONSTANT)
    Q_PROPERTY(QObject *neutral READ neutral CONSTANT)
    Q_PROPERTY(QObject *azure READ azure CONSTANT)
    Q_PROPERTY(QObject *foreground READ foreground CONSTANT)
    Q_PROPERTY(QObject *interaction READ interaction CONSTANT)
    Q_PROPERTY(QObject *learningState READ learningState CONSTANT)
    Q_PROPERTY(QObject *motivation READ motivation CONSTANT)
    Q_PROPERTY(QObject *reviewRating READ reviewRating CONSTANT)

    // Points: xxs 2, xs 4, sm 8, md 12, lg 16, xl 24, xxl 32, page 24, rowInset 52, section 20.
    Q_PROPERTY(QObject *spacing READ spacing CONSTANT)
    // Corner radii: small 10, medium 16, large 22, extraLarge 28, pill 999.
    Q_PROPERTY(QObject *radius READ radius CONSTANT)
    // Fonts of the type ramp, in the rounded face: largeTitle, title, title2, headline, body,
    // callout, subheadline, caption, metric.
    Q_PROPERTY(QObject *typography READ typography CONSTANT)
    // The shared surface shadow: {color, radius, x, y}.
    Q_PROPERTY(QVariantMap surfaceShadow READ surfaceShadow NOTIFY isDarkChanged)

    Q_PROPERTY(QString roundedFontFamily READ roundedFontFamily CONSTANT)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
    Q_PROPERTY(QString iconFillFontFamily READ iconFillFontFamily CONSTANT)

    // Presentation of the display enumerations, keyed by each case's stored text.
    Q_PROPERTY(QObject *deckAccentGradient READ deckAccentGradient CONSTANT)
    Q_PROPERTY(QObject *deckAccentColor READ deckAccentColor CONSTANT)
    Q_PROPERTY(QObject *deckAccentForeground READ deckAccentForeground CONSTANT)
    Q_PROPERTY(QObject *masteryLevelColor READ masteryLevelColor CONSTANT)
    Q_PROPERTY(QObject *reviewRatingTint READ reviewRatingTint CONSTANT)
    Q_PROPERTY(QObject *reviewRatingTextTint READ reviewRatingTextTint CONSTANT)
    Q_PROPERTY(QObject *reviewRatingButtonForeground READ reviewRatingButtonForeground CONSTANT)
    Q_PROPERTY(QObject *reviewFilterTint READ reviewFilterTint CONSTANT)
    Q_PROPERTY(QObject *cardStatusTint READ cardStatusTint CONSTANT)
    Q_PROPERTY(QObject *reviewModeSymbolName READ reviewModeSymbolName CONSTANT)
    Q_PROPERTY(QObject *deckThemeTint READ deckThemeTint CONSTANT)
    Q_PROPERTY(QObject *calendarColor READ calendarColor CONSTANT)
    Q_PROPERTY(QObject *calendarColorTitle READ calendarColorTitle CONSTANT)
    Q_PROPERTY(QObject *personalEventSymbolName READ personalEventSymbolName CONSTANT)
    Q_PROPERTY(QObject *personalEventTitle READ personalEventTitle CONSTANT)
    Q_PROPERTY(QObject *calendarActivityFill READ calendarActivityFill CONSTANT)
    Q_PROPERTY(QObject *calendarActivityTitle READ calendarActivityTitle CONSTANT)
    Q_PROPERTY(QObject *calendarActivityIsHigh READ calendarActivityIsHigh CONSTANT)

public:
    // The theme of the application: the preference in the application's user defaults, the
    // desktop's colour scheme from its portal. Also gives the engine the shadow images.
    static Theme *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Reads and writes the preference in `defaults`; follows `systemScheme` (taken over) under system.
    Theme(std::shared_ptr<QSettings> defaults, SystemColorScheme *systemScheme, QObject *parent = nullptr);
    ~Theme() override;

    [[nodiscard]] QString appearance() const;
    void setAppearance(const QString &rawValue);
    [[nodiscard]] bool isDark() const { return dark; }
    [[nodiscard]] QVariantList appearanceOptions() const;

    [[nodiscard]] QObject *brand() const { return palettes.brand; }
    [[nodiscard]] QObject *neutral() const { return palettes.neutral; }
    [[nodiscard]] QObject *azure() const { return palettes.azure; }
    [[nodiscard]] QObject *foreground() const { return palettes.foreground; }
    [[nodiscard]] QObject *interaction() const { return palettes.interaction; }
    [[nodiscard]] QObject *learningState() const { return palettes.learningState; }
    [[nodiscard]] QObject *motivation() const { return palettes.motivation; }
    [[nodiscard]] QObject *reviewRating() const { return palettes.reviewRating; }
    [[nodiscard]] QObject *spacing() const { return spacingMap; }
    [[nodiscard]] QObject *radius() const { return radiusMap; }
    [[nodiscard]] QObject *typography() const { return typographyMap; }
    [[nodiscard]] QVariantMap surfaceShadow() const;
    [[nodiscard]] QString roundedFontFamily() const;
    [[nodiscard]] QString iconFontFamily() const;
    [[nodiscard]] QString iconFillFontFamily() const;

    [[nodiscard]] QObject *deckAccentGradient() const { return presentation.deckAccentGradient; }
    [[nodiscard]] QObject *deckAccentColor() const { return presentation.deckAccentColor; }
    [[nodiscard]] QObject *deckAccentForeground() const { return presentation.deckAccentForeground; }
    [[nodiscard]] QObject *masteryLevelColor() const { return presentation.masteryLevelColor; }
    [[nodiscard]] QObject *reviewRatingTint() const { return presentation.reviewRatingTint; }
    [[nodiscard]] QObject *reviewRatingTextTint() const { return presentation.reviewRatingTextTint; }
    [[nodiscard]] QObject *reviewRatingButtonForeground() const { return presentation.reviewRatingButtonForeground; }
    [[nodiscard]] QObject *reviewFilterTint() const { return presentation.reviewFilterTint; }
    [[nodiscard]] QObject *cardStatusTint() const { return presentation.cardStatusTint; }
    [[nodiscard]] QObject *reviewModeSymbolName() const { return presentation.reviewModeSymbolName; }
    [[nodiscard]] QObject *deckThemeTint() const { return presentation.deckThemeTint; }
    [[nodiscard]] QObject *calendarColor() const { return presentation.calendarColor; }
    [[nodiscard]] QObject *calendarColorTitle() const { return presentation.calendarColorTitle; }
    [[nodiscard]] QObject *personalEventSymbolName() const { return presentation.personalEventSymbolName; }
    [[nodiscard]] QObject *personalEventTitle() const { return presentation.personalEventTitle; }
    [[nodiscard]] QObject *calendarActivityFill() const { return presentation.calendarActivityFill; }
    [[nodiscard]] QObject *calendarActivityTitle() const { return presentation.calendarActivityTitle; }
    [[nodiscard]] QObject *calendarActivityIsHigh() const { return presentation.calendarActivityIsHigh; }

    // The glyph of a symbol name as text, and the icon font family it is drawn in.
    Q_INVOKABLE QString iconGlyph(const QString &symbolName) const;
    Q_INVOKABLE QString iconFamily(const QString &symbolName) const;
    // Whether the symbol table maps the name (others draw the fallback glyph).
    Q_INVOKABLE bool hasIcon(const QString &symbolName) const;
    // A colour text of the palette's form ("#RRGGBB" or "#RRGGBBAA": alpha last).
    Q_INVOKABLE QColor hexColor(const QString &text) const;
    // A token's two colours, {light, dark}, for previews that show both at once.
    Q_INVOKABLE QVariantMap colorPair(const QString &tokenName) const;
    // A colour at an opacity (its own alpha times the factor): "tint at 12%".
    Q_INVOKABLE QColor withOpacity(const QColor &color, double opacity) const;
    // The image URL of a pre-blurred shadow mask tinted with `color`, for a shape of corner radius
    // `cornerRadius` and a shadow of blur radius `blur` (the nearest bundled mask), and that mask's
    // nine-patch border and its spread beyond the shape: {source, border, spread}.
    Q_INVOKABLE QVariantMap shadowImage(double cornerRadius, double blur, const QColor &color) const;

    // The texts built in QML take counts and names as the C++ ones do: `counted(1, "card")` gives
    // "1 card" and `counted(2, "class", "classes")` "2 classes"; `countedText(n, one, other)` picks
    // the form for the count and fills its "%1"; `isolated(name)` sets user text apart inside a
    // sentence ("Delete " + Theme.isolated(title)), so a right-to-left name keeps to its place.
    Q_INVOKABLE QString counted(qint64 count, const QString &singular, const QString &plural = QString()) const;
    Q_INVOKABLE QString countedText(qint64 count, const QString &one, const QString &other) const;
    Q_INVOKABLE QString isolated(const QString &text) const;

signals:
    void appearanceChanged();
    void isDarkChanged();

private:
    void updateDark();
    void resolveColors();

    struct Palettes {
        QQmlPropertyMap *brand = nullptr;
        QQmlPropertyMap *neutral = nullptr;
        QQmlPropertyMap *azure = nullptr;
        QQmlPropertyMap *foreground = nullptr;
        QQmlPropertyMap *interaction = nullptr;
        QQmlPropertyMap *learningState = nullptr;
        QQmlPropertyMap *motivation = nullptr;
        QQmlPropertyMap *reviewRating = nullptr;
    };
    struct PresentationMaps {
        QQmlPropertyMap *deckAccentGradient = nullptr;
        QQmlPropertyMap *deckAccentColor = nullptr;
        QQmlPropertyMap *deckAccentForeground = nullptr;
        QQmlPropertyMap *masteryLevelColor = nullptr;
        QQmlPropertyMap *reviewRatingTint = nullptr;
        QQmlPropertyMap *reviewRatingTextTint = nullptr;
        QQmlPropertyMap *reviewRatingButtonForeground = nullptr;
        QQmlPropertyMap *reviewFilterTint = nullptr;
        QQmlPropertyMap *cardStatusTint = nullptr;
        QQmlPropertyMap *reviewModeSymbolName = nullptr;
        QQmlPropertyMap *deckThemeTint = nullptr;
        QQmlPropertyMap *calendarColor = nullptr;
        QQmlPropertyMap *calendarColorTitle = nullptr;
        QQmlPropertyMap *personalEventSymbolName = nullptr;
        QQmlPropertyMap *personalEventTitle = nullptr;
        QQmlPropertyMap *calendarActivityFill = nullptr;
        QQmlPropertyMap *calendarActivityTitle = nullptr;
        QQmlPropertyMap *calendarActivityIsHigh = nullptr;
    };

    [[nodiscard]] QQmlPropertyMap *paletteMap(QStringView paletteName) const;

    std::shared_ptr<QSettings> defaults;
    SystemColorScheme *systemScheme = nullptr;
    bool dark = false;
    Palettes palettes;
    PresentationMaps presentation;
    QQmlPropertyMap *spacingMap = nullptr;
    QQmlPropertyMap *radiusMap = nullptr;
    QQmlPropertyMap *typographyMap = nullptr;
};

} // namespace tavrel
