#pragma once

// Turns the deck XML of an AlgoApp export and its media into a package of one deck of basic cards:
// each card's front and back are made of the fields its deck declares for that side, deck tags join
// every card's own, and what cannot come over (missing or non-image media, review history) is
// reported as warnings. Never fails; a text without a deck element gives a package without decks.

#include "Interchange/ForeignDeckFormats.h"
#include "Interchange/InterchangeHTML.h"
#include "Interchange/InterchangeImportContext.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tavrel::AlgoAppInterchangeMapper {

// One field the deck declares; `sides` is a string of flags: "1" first marks a front field, "1"
// second (without the first) a back field.
struct FieldDeclaration {
    QString name;
    QString sides;

    friend bool operator==(const FieldDeclaration &, const FieldDeclaration &) = default;
};

// One card's named children, the elements of one name forming one field.
struct CardFields {
    QHash<QString, std::vector<const InterchangeHTML::Element *>> elementsByName;
    QStringList names; // in the order first met
};

[[nodiscard]] ForeignPackageRead map(const QString &xml, const InterchangeMediaMap &media);

// The first element of the name, depth first in document order.
[[nodiscard]] const InterchangeHTML::Element *findFirstElement(const std::vector<InterchangeHTML::Node> &nodes,
                                                               const QString &name);
// Every element of the name not inside another one of it, in document order.
[[nodiscard]] std::vector<const InterchangeHTML::Element *>
findAllElements(const std::vector<InterchangeHTML::Node> &nodes, const QString &name);
// The named children of the deck's first "fields" child.
[[nodiscard]] QList<FieldDeclaration> algoAppFieldDeclarations(const std::vector<InterchangeHTML::Node> &deckChildren);
[[nodiscard]] CardFields algoAppFieldsByName(const std::vector<InterchangeHTML::Node> &cardChildren);
// The names of the front fields and of the back fields of a card with these named children.
[[nodiscard]] std::pair<QStringList, QStringList> algoAppFrontBackFields(const QList<FieldDeclaration> &declarations,
                                                                         const QStringList &cardFieldNames);
// Split at "," and then "::", trimmed, empty parts dropped, the first of each spelling kept.
[[nodiscard]] QStringList parseAlgoAppTags(const std::optional<QString> &text);
// The first of every run of tags equal ignoring letter case, in order.
[[nodiscard]] QStringList uniqueTagsIgnoringCase(const QStringList &tags);

} // namespace tavrel::AlgoAppInterchangeMapper
