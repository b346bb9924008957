// The notes list column's work per keystroke at 2,000 notes: the list model re-filters on the new
// search text, the workspace sorts and lists the rows (flat, and grouped by 20 folders) and the
// column reads the count line and the rows in view; also a kind filter switched on and off. Beside it a plain loop
// that only matches the same notes against the text. Goal: a keystroke well under one 16 ms frame.

#include "Notes/NoteWorkspaceController.h"
#include "Notes/StudyNoteLinkDirectory.h"
#include "Notes/StudyNoteRepository.h"
#include "ViewModels/Notes/NotesListViewModel.h"
#include "../BenchScale.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace tavrel;

namespace {

QDateTime noteNavigatorBenchNow()
{
    return QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);
}

class NoteNavigatorBenchFolders final : public StudyNoteLinkDirectory {
public:
    QList<StudyNoteLinkTarget> folders;
    [[nodiscard]] QList<StudyNoteLinkTarget> folderTargets() const override { return folders; }
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const override { return {}; }
};

struct NoteNavigatorBenchLibrary {
    std::shared_ptr<InMemoryStudyNoteRepository> repository = std::make_shared<InMemoryStudyNoteRepository>();
    std::shared_ptr<NoteNavigatorBenchFolders> folders = std::make_shared<NoteNavigatorBenchFolders>();
    QList<StudyNoteSummary> summaries;

    NoteNavigatorBenchLibrary()
    {
        for (int f = 0; f < 20; ++f)
            folders->folders.append({QUuid::createUuid(), QStringLiteral("Course %1").arg(f)});
        const QList<StudyNoteTag> tags{StudyNoteTag::make(QStringLiteral("exam")),
                                       StudyNoteTag::make(QStringLiteral("cells")),
                                       StudyNoteTag::make(QStringLiteral("week-3"))};
        summaries.reserve(tavrel::bench::benchSize(2'000));
        for (int i = 0; i < tavrel::bench::benchSize(2'000); ++i) {
            StudyNoteSummary summary;
            summary.id = QUuid::createUuid();
            summary.title = QStringLiteral("Lecture %1 on membranes and transport").arg(i);
            summary.preview = QStringLiteral("Diffusion, osmosis and the pumps that move ions across a membrane, part %1").arg(i);
            summary.updatedAt = noteNavigatorBenchNow().addSecs(-37 * i);
            if (i % 7 != 0)
                summary.folderID = folders->folders.at(i % 20).id;
            summary.tags = tags.mid(0, i % 4);
            summary.properties.kind = i % 3 == 0 ? std::optional(StudyNoteKind::lecture) : std::nullopt;
            summaries.append(summary);
        }
        repository->setSummaries(summaries);
    }

    [[nodiscard]] std::unique_ptr<NoteWorkspaceController> makeWorkspace() const
    {
        auto list = std::make_unique<NotesListViewModel>(repository, NotesListViewModel::Scope::allNotes(),
                                                         noteNavigatorBenchNow);
        auto workspace = std::make_unique<NoteWorkspaceController>(
            std::move(list), folders, NoteWorkspaceController::PageMaker(),
            [](const QDateTime &when) { return when.toString(Qt::ISODate); });
        workspace->appeared(QString());
        return workspace;
    }
};

const NoteNavigatorBenchLibrary &noteNavigatorBenchLibrary()
{
    static const NoteNavigatorBenchLibrary *library = new NoteNavigatorBenchLibrary();
    return *library;
}

// What a user types into the search field, one keystroke at a time, then clears.
QStringList noteNavigatorBenchKeystrokes()
{
    const QString typed = QStringLiteral("lecture 12");
    QStringList texts;
    for (qsizetype length = 1; length <= typed.size(); ++length)
        texts.append(typed.left(length));
    texts.append(QString());
    return texts;
}

// What the column's list reads after a change: the count line and the rows in view.
void readNoteNavigatorScreen(const NoteWorkspaceController &workspace)
{
    QAbstractListModel *rows = workspace.rowModel();
    const int shown = std::min(rows->rowCount(), 14);
    for (int row = 0; row < shown; ++row)
        benchmark::DoNotOptimize(rows->data(rows->index(row), NoteNavigatorRowModel::rowRole));
    benchmark::DoNotOptimize(workspace.countText());
}

void noteNavigatorKeystrokes(benchmark::State &state, bool grouped, const char *sortOrder)
{
    const std::unique_ptr<NoteWorkspaceController> workspace = noteNavigatorBenchLibrary().makeWorkspace();
    workspace->setGroupsByFolder(grouped);
    workspace->setSortOrderText(QString::fromLatin1(sortOrder));
    const QStringList keystrokes = noteNavigatorBenchKeystrokes();
    qsizetype next = 0;
    for (auto _ : state) {
        workspace->list()->setSearchTerm(keystrokes[next]);
        next = (next + 1) % keystrokes.size();
        readNoteNavigatorScreen(*workspace);
    }
}

void BM_NoteNavigatorKeystroke(benchmark::State &state)
{
    noteNavigatorKeystrokes(state, false, "lastEdited");
}
BENCHMARK(BM_NoteNavigatorKeystroke)->Unit(benchmark::kMillisecond);

void BM_NoteNavigatorKeystrokeByTitle(benchmark::State &state)
{
    noteNavigatorKeystrokes(state, false, "title");
}
BENCHMARK(BM_NoteNavigatorKeystrokeByTitle)->Unit(benchmark::kMillisecond);

void BM_NoteNavigatorKeystrokeGrouped(benchmark::State &state)
{
    noteNavigatorKeystrokes(state, true, "lastEdited");
}
BENCHMARK(BM_NoteNavigatorKeystrokeGrouped)->Unit(benchmark::kMillisecond);

// A kind filter chosen and cleared again, each a re-filter and a new set of rows.
void BM_NoteNavigatorKindFilter(benchmark::State &state)
{
    const std::unique_ptr<NoteWorkspaceController> workspace = noteNavigatorBenchLibrary().makeWorkspace();
    const QString lecture = rawValue(StudyNoteKind::lecture);
    for (auto _ : state) {
        workspace->chooseKind(lecture);
        readNoteNavigatorScreen(*workspace);
    }
}
BENCHMARK(BM_NoteNavigatorKindFilter)->Unit(benchmark::kMillisecond);

void BM_NoteNavigatorPlainMatchLoop(benchmark::State &state)
{
    const QList<StudyNoteSummary> &summaries = noteNavigatorBenchLibrary().summaries;
    const QStringList keystrokes = noteNavigatorBenchKeystrokes();
    qsizetype next = 0;
    for (auto _ : state) {
        const QString &query = keystrokes[next];
        next = (next + 1) % keystrokes.size();
        QList<StudyNoteSummary> found;
        for (const StudyNoteSummary &summary : summaries)
            if (summary.matches(query))
                found.append(summary);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_NoteNavigatorPlainMatchLoop)->Unit(benchmark::kMillisecond);

} // namespace
