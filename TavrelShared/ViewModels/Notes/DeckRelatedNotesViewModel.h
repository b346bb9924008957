#pragma once

// The study notes related to one deck, for the deck page: the notes whose linked decks include it
// (links in a note's text, its tags or its folder do not relate it), most recently updated first.

#include "Notes/StudyNoteSummary.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class StudyNoteRepository;

class DeckRelatedNotesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container for one deck.")
    // StudyNoteSummaryRecord rows.
    Q_PROPERTY(QVariantList notes READ noteRecords NOTIFY notesChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY notesChanged)

public:
    // Reads the related notes elsewhere; nothing when the load was abandoned.
    using Loader = std::function<QCoro::Task<std::optional<QList<StudyNoteSummary>>>()>;

    DeckRelatedNotesViewModel(QUuid deckID, std::shared_ptr<StudyNoteRepository> repository, Loader loadOffMain = {},
                              QObject *parent = nullptr);

    [[nodiscard]] const QList<StudyNoteSummary> &notes() const { return m_notes; }
    [[nodiscard]] const QUuid &deckID() const { return m_deckID; }
    [[nodiscard]] bool isEmpty() const { return m_notes.isEmpty(); }

    Q_INVOKABLE void reload();
    // Through the loader when there is one.
    QCoro::Task<void> load();

signals:
    void notesChanged();

private:
    [[nodiscard]] QVariantList noteRecords() const;
    void setNotes(QList<StudyNoteSummary> notes);

    QList<StudyNoteSummary> m_notes;
    QUuid m_deckID;
    std::shared_ptr<StudyNoteRepository> m_repository;
    Loader m_loadOffMain;
};

} // namespace tavrel
