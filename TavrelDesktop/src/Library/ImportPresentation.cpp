#include "Library/ImportPresentation.h"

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
    setController(qobject_cast<InterchangeImportController *>(controller));
}

void ImportPresentation::setController(InterchangeImportController *controller)
{
    if (controller == m_controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller) {
        connect(m_controller, &InterchangeImportController::sessionChanged, this, &ImportPresentation::previewChanged);
        connect(m_controller, &InterchangeImportController::summaryChanged, this, &ImportPresentation::summaryChanged);
    }
    emit controllerChanged();
    emit previewChanged();
    emit summaryChanged();
}

QVariantMap ImportPresentation::preview() const
{
    if (!m_controller || !m_controller->session())
        return {};
    const ImportPreview &preview = m_controller->session()->preview;
    QVariantList decks;
    for (const ImportDeckSummary &deck : preview.deckSummaries)
        decks.append(QVariantMap{{QStringLiteral("name"), deck.name}, {QStringLiteral("cardCount"), qint64(deck.cardCount)}});
    return {
        {QStringLiteral("isFolder"), preview.isFolder},
        {QStringLiteral("kindTitle"), preview.isFolder ? tr("Folder") : tr("Deck")},
        {QStringLiteral("rootName"), preview.rootName},
        {QStringLiteral("deckCount"), qint64(preview.deckCount)},
        {QStringLiteral("cardCount"), qint64(preview.cardCount)},
        {QStringLiteral("mcqCount"), qint64(preview.mcqCount)},
        {QStringLiteral("formulaCount"), qint64(preview.formulaCount)},
        {QStringLiteral("imageCount"), qint64(preview.imageCount)},
        {QStringLiteral("decks"), decks},
        {QStringLiteral("warnings"), preview.warnings},
        {QStringLiteral("hasNameConflict"), preview.hasNameConflict},
    };
}

QString ImportPresentation::summaryText(const ImportSummary &summary)
{
    return QStringLiteral("Added “%1” — %2 deck%3, %4 card%5.")
        .arg(summary.importedName)
        .arg(summary.deckCount)
        .arg(summary.deckCount == 1 ? QString() : QStringLiteral("s"))
        .arg(summary.cardCount)
        .arg(summary.cardCount == 1 ? QString() : QStringLiteral("s"));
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
    if (!file.isValid() || file.isEmpty())
        m_controller->handleFileSelectionFailure();
    else
        m_controller->handleFileSelection({file});
}

void ImportPresentation::clearSummary()
{
    if (m_controller)
        m_controller->setSummary(std::nullopt);
}

} // namespace tavrel
