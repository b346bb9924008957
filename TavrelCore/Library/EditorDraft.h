#pragma once

#include "CardContent/CardContentDocument.h"
#include "CardContent/CardTag.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>

namespace tavrel {

class Hasher;

// The card editor's unsaved work on one card, kept under its draft key.
struct EditorDraft {
    QString key; // EditorDraft::keyFor(deckID, cardID); not computed here
    QUuid deckID;
    std::optional<QUuid> cardID; // absent while a new card is written
    CardType cardType = CardType::basic;
    CardContentDocument document;
    QList<AnswerOption> options;
    QList<CardTag> tags;
    QDateTime updatedAt;
    // The media owner (case draft) holding the images added while this draft was written, so the
    // editor that saves, restores or discards the draft can release them; absent in older drafts.
    std::optional<QUuid> draftOwnerID;

    // "card:" + the card's upper-case id, or "newcard:" + the deck's for a new card.
    [[nodiscard]] static QString keyFor(const QUuid &deckID, const std::optional<QUuid> &cardID);

    friend bool operator==(const EditorDraft &, const EditorDraft &) = default;
};

void hashInto(Hasher &hasher, const EditorDraft &draft);
[[nodiscard]] std::size_t qHash(const EditorDraft &draft, std::size_t seed = 0) noexcept;

// "updatedAt" is a JSON number of seconds since 2001-01-01T00:00:00Z, fractions
// kept, as the journal has always stored it; "cardID" and "draftOwnerID" are left
// out when absent; "options" and "tags" read as empty when absent or null. A
// "draftOwnerID" that is not UUID text reads as absent: it only helps clean up
// images, and must not cost the user the draft itself.
void to_json(nlohmann::json &json, const EditorDraft &draft);
void from_json(const nlohmann::json &json, EditorDraft &draft);

// Where the editor saves, finds and discards drafts; one draft per key.
class EditorDraftJournal {
public:
    virtual ~EditorDraftJournal() = default;
    virtual void save(const EditorDraft &draft) = 0;
    [[nodiscard]] virtual std::optional<EditorDraft> draft(const QString &key) const = 0;
    virtual void removeDraft(const QString &key) = 0;
};

// The in-memory twin, for previews and tests.
class InMemoryEditorDraftJournal : public EditorDraftJournal {
public:
    void save(const EditorDraft &draft) override;
    [[nodiscard]] std::optional<EditorDraft> draft(const QString &key) const override;
    void removeDraft(const QString &key) override;

private:
    QHash<QString, EditorDraft> m_drafts;
};

} // namespace tavrel
