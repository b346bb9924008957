/*
 * Builds what the import screens show from the controller's state: a map for the preview before an
 * import, and a title and message for the summary after it. The static functions do the wording
 * from plain records, while the instance functions fetch the current session or summary and fall
 * back to defaults when there is none. The controller's sessionChanged and summaryChanged signals
 * become previewChanged and summaryChanged, so QML reads the texts again. Chosen files and the
 * dismissal of a summary travel back to the controller.
 */
#include "Library/ImportPresentation.h"

#include "Foundation/SentenceText.h"
#include "ViewModels/Library/InterchangeImportController.h"

#include <QVariantList>

namespace tavrel {

ImportPresentation::ImportPresentation(QObject *parent) : QObject(parent) {}

InterchangeImportController *ImportPresentation::controller() const
{
    return m_controller;
}

QObject *ImportPresentation::controllerObject() const
{
    return m_controller;
}

void ImportPresentation::setControllerObject(QObject *controller)
{
    // A pointer to any other type becomes null here, which leaves the screens with an empty
    // preview.
    setController(qobject_cast<InterchangeImportController *>(controller));
}

void ImportPresentation::setController(InterchangeImportController *controller)
{
    if (controller == m_controller)
        return;
    // Without this, a replaced controller would go on announcing changes for data that is no
    // longer shown.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller) {
        connect(m_controller, &InterchangeImportController::sessionChanged, this, &ImportPresentation::previewChanged);
        connect(m_controller, &InterchangeImportController::summaryChanged, this, &ImportPresentation::summaryChanged);
    }
    emit controllerChanged();
    // Preview and summary are both read through the controller, so swapping it changes them even
    // though neither of its own signals has fired.
    emit previewChanged();
    emit summaryChanged();
}

QVariantMap ImportPresentation::preview() const
{
    // No session means an empty map, so QML must expect its keys to be missing.
    if (!m_controller || !m_controller->session())
        return {};
    return previewMap(m_controller->session()->preview);
}

QVariantMap ImportPresentation::previewMap(const ImportPreview &preview)
{
    // Counts as plain digits, without grouping.
    const auto count = [](std::int64_t value) { return QString::number(value); };
    QVariantList rows;
    const auto addRow = [&rows](const QString &label, const QString &value) {
        rows.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}});
    };
    addRow(preview.isFolder ? tr("Folder") : tr("Deck"), preview.rootName);
    if (preview.isFolder)
        addRow(tr("Decks"), count(preview.deckCount));
    addRow(tr("Cards"), count(preview.cardCount));
    // Kinds that do not occur get no row, whereas the card count is shown even at 0.
    if (preview.mcqCount >= 1)
        addRow(tr("Multiple-choice"), count(preview.mcqCount));
    if (preview.formulaCount >= 1)
        addRow(tr("Formulas"), count(preview.formulaCount));
    if (preview.imageCount >= 1)
        addRow(tr("Images"), count(preview.imageCount));
    if (!preview.skipped.isEmpty())
        addRow(tr("Skipped"), count(preview.skipped.size()));

    QVariantList decks;
    for (const ImportDeckSummary &deck : preview.deckSummaries) {
        // Basic and multiple choice always, the other kinds when the deck has them, so the figures
        // add up to the deck's cards.
        QString detail = countedNoun(deck.cardCount, QStringLiteral("card")) + QStringLiteral(" · ") + count(deck.basicCount)
                         + QStringLiteral(" basic");
        // Each name starts with a space because it is joined directly to its number. A deck of 10
        // cards with 6 basic, 2 cloze and 2 multiple-choice reads "10 cards · 6 basic · 2 cloze ·
        // 2 MCQ".
        const std::pair<std::int64_t, const char *> others[] = {{deck.reverseCount, " reverse"},
                                                                {deck.typedAnswerCount, " typed answer"},
                                                                {deck.clozeCount, " cloze"},
                                                                {deck.imageCardCount, " image"}};
        for (const auto &[value, name] : others) {
            if (value > 0)
                detail += QStringLiteral(" · ") + count(value) + QLatin1String(name);
        }
        detail += QStringLiteral(" · ") + count(deck.mcqCount) + QStringLiteral(" MCQ");
        decks.append(QVariantMap{
            {QStringLiteral("id"), deck.id},
            {QStringLiteral("path"), deck.path},
            {QStringLiteral("detail"), detail},
        });
    }
    // A list shorter than the limit is taken whole. With four entries beyond shownSkips, one
    // closing line "and 4 more" follows; it is an ordinary string in the same list, so the list
    // can be one longer than the limit.
    QStringList skipped = preview.skipped.mid(0, shownSkips);
    if (preview.skipped.size() > shownSkips)
        skipped.append(QStringLiteral("and %1 more").arg(preview.skipped.size() - shownSkips));
    QVariantList warnings;
    for (const InterchangeWarning &warning : preview.warnings) {
        // Any severity other than info gets the warning triangle.
        const bool isInfo = warning.severity == InterchangeSeverity::info;
        warnings.append(QVariantMap{
            {QStringLiteral("identity"), warning.id()},
            {QStringLiteral("message"), warning.message},
            {QStringLiteral("symbolName"), isInfo ? QStringLiteral("info.circle") : QStringLiteral("exclamationmark.triangle")},
            {QStringLiteral("isInfo"), isInfo},
        });
    }
    // The conflict text is filled in whether or not there is a conflict, so a view has to check
    // hasNameConflict before showing it. The skipped header counts the full list, not the
    // shortened one beside it.
    return {
        {QStringLiteral("isFolder"), preview.isFolder},
        {QStringLiteral("rootName"), preview.rootName},
        {QStringLiteral("summaryRows"), rows},
        {QStringLiteral("decks"), decks},
        {QStringLiteral("hasNameConflict"), preview.hasNameConflict},
        {QStringLiteral("conflictText"), QStringLiteral("A ") + (preview.isFolder ? QStringLiteral("folder") : QStringLiteral("deck"))
                                             + QStringLiteral(" named “") + isolatedUserText(preview.rootName)
                                             + QStringLiteral("” already exists. It will be imported under a new name — nothing is overwritten.")},
        {QStringLiteral("warnings"), warnings},
        {QStringLiteral("skipped"), skipped},
        {QStringLiteral("skippedHeader"), QStringLiteral("Skipped (%1)").arg(preview.skipped.size())},
    };
}

QString ImportPresentation::summaryText(const ImportSummary &summary)
{
    // One arg call fills all three places at once, so a "%2" inside an imported name is not
    // mistaken for a placeholder. One deck of 12 cards named Bio gives "Added “Bio” — 1 deck, 12
    // cards."
    QString text = QStringLiteral("Added “%1” — %2, %3.")
                       .arg(isolatedUserText(summary.importedName), countedNoun(summary.deckCount, QStringLiteral("deck")),
                            countedNoun(summary.cardCount, QStringLiteral("card")));
    // Both counts must be zero. An empty deck that was imported still counts as one deck and keeps
    // the "Added" sentence. The skipped lines below follow either sentence, so an import that
    // added nothing can still say why.
    if (summary.deckCount == 0 && summary.cardCount == 0)
        text = QStringLiteral("Nothing was added.");
    if (summary.skipped.isEmpty())
        return text;
    text += QStringLiteral("\n%1 skipped:").arg(summary.skipped.size());
    for (const QString &line : summary.skipped.mid(0, shownSummarySkips))
        text += QStringLiteral("\n• ") + line;
    // The rest is counted from the full list: with two entries beyond shownSummarySkips, the last
    // bullet reads "and 2 more".
    if (summary.skipped.size() > shownSummarySkips)
        text += QStringLiteral("\n• and %1 more").arg(summary.skipped.size() - shownSummarySkips);
    return text;
}

QString ImportPresentation::summaryTitleText(const ImportSummary &summary)
{
    return summary.skipped.isEmpty() ? QStringLiteral("Import complete") : QStringLiteral("Imported with skipped items");
}

QString ImportPresentation::summaryTitle() const
{
    // The title has a default while the message is empty without a summary, so an empty message is
    // the one that tells there is nothing to show.
    if (!m_controller || !m_controller->summary())
        return QStringLiteral("Import complete");
    return summaryTitleText(*m_controller->summary());
}

QString ImportPresentation::summaryMessage() const
{
    if (!m_controller || !m_controller->summary())
        return {};
    return summaryText(*m_controller->summary());
}

void ImportPresentation::chooseFile(const QUrl &file)
{
    if (!m_controller)
        return;
    // An unusable URL is reported to the controller as a failed selection rather than dropped, so
    // the outcome is decided there in both cases. A good one is passed on as a list of one.
    if (!file.isValid() || file.isEmpty())
        m_controller->handleFileSelectionFailure();
    else
        m_controller->handleFileSelection({file});
}

void ImportPresentation::clearSummary()
{
    // Resetting the optional makes summaryMessage return empty text again; without a controller
    // there is nothing to clear.
    if (m_controller)
        m_controller->setSummary(std::nullopt);
}

} // namespace tavrel
