#pragma once

// One version of a conflicting entity as the conflicts sheet shows it: labelled fields in the kind's
// order, the number of images, a deletion mark, or the payload's JSON where no field could be made.
// Also the title a conflict is listed under, each kind's name, and the reduction of two study
// settings versions to what differs. Pure functions; no state, no store.

#include "CardContent/JSONValue.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace tavrel::SyncConflictPresenter {

// One labelled value; the label is its identity in lists.
struct Field {
    QString label;
    QString value;

    friend bool operator==(const Field &, const Field &) = default;
};

struct Side {
    bool isDeleted = false;
    QList<Field> fields;
    // Only where no labelled field could be made.
    std::optional<QString> rawJSON;
    int mediaCount = 0;

    friend bool operator==(const Side &, const Side &) = default;
};

[[nodiscard]] Side side(const QString &kind, const std::optional<JSONValue> &payload,
                        const std::optional<QUuid> &parentID, const std::optional<QString> &position, bool isDeleted);
// "name", "title" or "displayName" as given; a card text's front; else the kind's label.
[[nodiscard]] QString title(const QString &kind, const std::optional<JSONValue> &payload);
// "Folder", "Deck", "Card text", ...; an unknown kind is its own label.
[[nodiscard]] QString kindLabel(const QString &kind);
// Both sides keep only the fields whose label the other lacks or values differently; unchanged when
// either is a deletion.
[[nodiscard]] std::pair<Side, Side> changedFieldsOnly(const Side &local, const Side &remote);

} // namespace tavrel::SyncConflictPresenter
