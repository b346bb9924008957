#pragma once

// The HTML an exported card becomes in an Anki note: the Front and Back fields of our one note type
// and the note's tags, the card's kind carried only as a tag. Pure and deterministic: the same card
// and names always give the same text.
//
// Anki shows fields as HTML and runs the scripts it finds there, so nothing a card holds may write
// markup of its own: text, formulas and names are escaped, a colour is written only when it is a
// plain colour value, and a link is written only to the web, to mail or to a relative address.

#include "CardContent/CardContentDocument.h"
#include "Interchange/InterchangePackage.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <QUuid>

namespace tavrel {

struct AnkiNoteFields {
    QString front;
    QString back;
    QString tags; // separated by single spaces

    friend bool operator==(const AnkiNoteFields &, const AnkiNoteFields &) = default;
};

// The fields and tags of one card. `assetNames` maps package asset ids to their media file names.
// The card's document is rendered when it has one, its simple sides otherwise.
[[nodiscard]] AnkiNoteFields buildAnkiNoteFields(const InterchangeCard &card, const QHash<QString, QString> &assetNames);

// One document side; `attachmentNames` maps the card's attachment ids to media file names, and an
// image whose attachment has no name is left out.
[[nodiscard]] QString renderAnkiSideHTML(const CardSideDocument &side, const QHash<QUuid, QString> &attachmentNames);

// One simple side; an image's asset id stands for its name when `assetNames` has none.
[[nodiscard]] QString renderLegacySideHTML(const InterchangeCardSide &side, const QHash<QString, QString> &assetNames);

// A colour mark's value as it may appear in a style attribute: "#" and 3, 4, 6 or 8 hexadecimal
// digits, "rgb(" or "rgba(" with only digits, spaces, commas, points and percent signs before ")",
// or a colour name of ASCII letters.
[[nodiscard]] bool isWritableAnkiColor(QStringView color);

// Whether a link may be written as one: its scheme is http, https or mailto (in any case), or it has
// none and is relative. The scheme is found as a browser finds it, after dropping tabs and line
// breaks and the spaces and control characters around the address.
[[nodiscard]] bool isWritableAnkiLink(QStringView url);

} // namespace tavrel
