#include "ViewModels/Notes/DeckRelatedNotesViewModel.h"

#include "Foundation/PublishedValue.h"
#include "Notes/StudyNoteRepository.h"
#include "ViewModels/Notes/StudyNoteSummaryRecord.h"

#include <QPointer>

#include <utility>

namespace tavrel {

DeckRelatedNotesViewModel::DeckRelatedNotesViewModel(QUuid deckID, std::shared_ptr<StudyNoteRepository> repository,
                                                     Loader loadOffMain, QObject *parent)
    : QObject(parent), m_deckID(deckID), m_repository(std::move(repository)), m_loadOffMain(std::move(loadOffMain))
{
}

void DeckRelatedNotesViewModel::reload()
{
    setNotes(m_repository->summaries(m_deckID));
}

QCoro::Task<void> DeckRelatedNotesViewModel::load()
{
    if (!m_loadOffMain) {
        reload();
        co_return;
    }
    QPointer<DeckRelatedNotesViewModel> self(this);
    Loader loader = m_loadOffMain; // the view model may go while the load runs
    std::optional<QList<StudyNoteSummary>> result = co_await loader();
    if (!self || !result)
        co_return;
    self->setNotes(std::move(*result));
}

void DeckRelatedNotesViewModel::setNotes(QList<StudyNoteSummary> notes)
{
    publishValue(this, m_notes, std::move(notes), &DeckRelatedNotesViewModel::notesChanged);
}

QVariantList DeckRelatedNotesViewModel::noteRecords() const
{
    return studyNoteSummaryRecords(m_notes);
}

} // namespace tavrel
