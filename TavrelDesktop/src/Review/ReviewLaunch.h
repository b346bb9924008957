#pragma once

// The request that opens one review session sheet: which deck, with which focus filters, whether to
// continue the deck's paused session, and optionally which cards. A launch is identified by its `id`
// alone (a new random one for every launch), so two launches of the same deck one after the other
// each open a new sheet with a new session. Screens that start a review build one here and hand it on
// through their `reviewRequested(launch)` signal; QML builds them through `ReviewLaunches`.

#include "Library/LibraryEnumerations.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <set>

namespace tavrel {

struct StudySession;

struct ReviewLaunch {
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString deckId READ deckIdText)
    // Raw filter values in the filters' order; empty when there are none.
    Q_PROPERTY(QStringList filters READ filterTexts)
    Q_PROPERTY(bool resume MEMBER resume)
    // Empty when the session is not limited to given cards.
    Q_PROPERTY(QStringList cardIDs READ cardIDTexts)
    Q_PROPERTY(bool isValid READ isValid)

public:
    QUuid id;
    QUuid deckId;
    // Absent or empty: no filtering.
    std::optional<std::set<ReviewFilter>> filters;
    bool resume = false;
    // When present the session is these cards of the deck in this order, and `resume` is ignored.
    std::optional<QList<QUuid>> cardIDs;

    // Every builder takes a fresh identifier.
    [[nodiscard]] static ReviewLaunch make(const QUuid &deckId, std::optional<std::set<ReviewFilter>> filters,
                                           bool resume, std::optional<QList<QUuid>> cardIDs);
    // The deck page's: the focus filters selected there (possibly none, never absent), no resuming.
    [[nodiscard]] static ReviewLaunch forDeckPage(const QUuid &deckId, std::set<ReviewFilter> selectedFilters);
    // The home dashboard's: no filters; `resume` when the deck's paused session is offered.
    [[nodiscard]] static ReviewLaunch forHome(const QUuid &deckId, bool resume);
    // The given session's cards in its order, no filters, no resuming.
    [[nodiscard]] static ReviewLaunch forSession(const StudySession &session);

    // A default-constructed launch (no identifier or no deck) opens nothing.
    [[nodiscard]] bool isValid() const { return !id.isNull() && !deckId.isNull(); }
    [[nodiscard]] QString idText() const;
    [[nodiscard]] QString deckIdText() const;
    [[nodiscard]] QStringList filterTexts() const;
    [[nodiscard]] QStringList cardIDTexts() const;
};

// The launch inside a QML value: a ReviewLaunch, or none for anything else.
[[nodiscard]] std::optional<ReviewLaunch> reviewLaunchFromVariant(const QVariant &value);

// Builds launches from QML, where identifiers and filters travel as text. Texts that are no
// identifier or no filter give an invalid launch (one that opens nothing) or are skipped.
class ReviewLaunches : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE [[nodiscard]] tavrel::ReviewLaunch forDeckPage(const QString &deckId, const QStringList &filters) const;
    Q_INVOKABLE [[nodiscard]] tavrel::ReviewLaunch forHome(const QString &deckId, bool resume) const;
    Q_INVOKABLE [[nodiscard]] tavrel::ReviewLaunch forCards(const QString &deckId, const QStringList &cardIDs) const;
};

} // namespace tavrel

Q_DECLARE_METATYPE(tavrel::ReviewLaunch)
