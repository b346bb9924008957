#pragma once

// The card create and edit sheet's state: one card of one deck at a time, either an existing card or a
// new one (optionally one of a queue of proposed cards). It holds both sides as simple editable blocks,
// the answer options and the tag text; converts them to and from the card document; keeps an autosaved
// draft; owns the rich editor's document; adds images through the media store; and saves or deletes the
// card. Everything runs synchronously on the main thread; no operation throws, every failure is
// published as a sentence.

#include "CardContent/CardContentDocument.h"
#include "CardContent/CardTag.h"
#include "Editor/EditorDocumentOwner.h"
#include "Editor/EditorSide.h"
#include "Foundation/SyncEditBaseline.h"
#include "Library/EditorDraft.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"
#include "Library/UseCases/DeckUseCases.h"
#include "Library/UseCases/FlashcardUseCases.h"
#include "Media/MediaOwner.h"
#include "ViewModels/CardEditor/CardEditorRecords.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel {

class DateProvider;
class DomainValidationError;
class ImageStorage;
class MediaStore;

class CardEditorViewModel : public QObject, public EditorDocumentOwner {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container for one deck and card.")
    Q_PROPERTY(QString deckId READ deckIdText NOTIFY deckIdChanged)
    // The card type's raw value ("basic", "basicReverse", ...).
    Q_PROPERTY(QString cardType READ cardTypeText WRITE setCardTypeText NOTIFY cardTypeChanged)
    Q_PROPERTY(QVariantList frontBlocks READ frontBlockValues NOTIFY frontBlocksChanged)
    Q_PROPERTY(QVariantList backBlocks READ backBlockValues NOTIFY backBlocksChanged)
    Q_PROPERTY(QVariantList options READ optionValues NOTIFY optionsChanged)
    Q_PROPERTY(QString tagText READ tagText WRITE setTagText NOTIFY tagTextChanged)
    Q_PROPERTY(bool isPreviewing READ isPreviewing WRITE setPreviewing NOTIFY isPreviewingChanged)
    Q_PROPERTY(QString previewSide READ previewSideText WRITE setPreviewSideText NOTIFY previewSideChanged)
    // Empty while there is nothing to report.
    Q_PROPERTY(QString validationMessage READ validationMessageText NOTIFY validationMessageChanged)
    Q_PROPERTY(QString successMessage READ successMessageText NOTIFY successMessageChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    Q_PROPERTY(bool hasCurrentSeed READ hasCurrentSeed NOTIFY currentSeedChanged)
    Q_PROPERTY(int pendingSeedCount READ pendingSeedCount NOTIFY currentSeedChanged)
    Q_PROPERTY(bool hasRecoverableDraft READ hasRecoverableDraft NOTIFY recoverableDraftChanged)
    Q_PROPERTY(QString title READ title NOTIFY editingChanged)
    Q_PROPERTY(QString saveButtonTitle READ saveButtonTitle NOTIFY editingChanged)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY editingChanged)
    Q_PROPERTY(QStringList availableCardTypes READ availableCardTypeValues NOTIFY editingChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)

public:
    // Finds the card to edit in a deck; none when the deck or the card is missing.
    using CardLoader = std::function<std::optional<Flashcard>(const QUuid &deckId, const QUuid &cardId)>;

    struct Dependencies {
        CreateFlashcardUseCase createFlashcard;
        // Its repository also gives the edit baseline of a card.
        UpdateFlashcardUseCase updateFlashcard;
        DeleteFlashcardUseCase deleteFlashcard;
        // Its repository serves the default card loader and the note's other cards.
        LoadDeckDetailUseCase loadDeckDetail;
        std::shared_ptr<ImageStorage> imageStorage;
        std::shared_ptr<MediaStore> mediaStore;
        std::shared_ptr<EditorDraftJournal> draftJournal;
        std::shared_ptr<DateProvider> dateProvider; // null: the system clock
    };

    static inline const QString cardNotFoundMessage = QStringLiteral("This card could not be found.");
    static inline const QString saveFailureMessage = QStringLiteral("The card could not be saved. Please try again.");
    static inline const QString deleteFailureMessage =
        QStringLiteral("The card could not be deleted. Please try again.");
    static inline const QString imageAddFailureMessage =
        QStringLiteral("The image could not be added. Please try another image.");
    static inline const QString imageReplaceFailureMessage =
        QStringLiteral("The image could not be replaced. Please try another image.");
    static inline const QString cardUpdatedMessage = QStringLiteral("Card updated.");
    static inline const QString cardSavedMessage = QStringLiteral("Card saved.");
    static inline const QString pairSavedMessage = QStringLiteral("Forward and reverse cards saved.");
    static inline const QString cardDeletedMessage = QStringLiteral("Card deleted.");
    // Attachments without an owner for longer than this are purged after a save, delete or close.
    static constexpr qint64 orphanGraceSeconds = 300;

    // A new card (no card id) starts from the first seed; an existing card is loaded at once (seeds
    // are then ignored). Without a loader the deck repository of loadDeckDetail finds the card.
    CardEditorViewModel(const QUuid &deckId, const std::optional<QUuid> &cardId, Dependencies dependencies,
                        QList<CardEditorSeed> seeds = {}, CardLoader loadCard = {}, QObject *parent = nullptr);
    ~CardEditorViewModel() override;

    // Published state.
    [[nodiscard]] const QUuid &deckId() const { return m_deckId; }
    [[nodiscard]] CardType cardType() const { return m_cardType; }
    void setCardType(CardType type);
    [[nodiscard]] const QList<EditableBlock> &frontBlocks() const { return m_frontBlocks; }
    [[nodiscard]] const QList<EditableBlock> &backBlocks() const { return m_backBlocks; }
    [[nodiscard]] const QList<EditableOption> &options() const { return m_options; }
    void setOptions(QList<EditableOption> options);
    [[nodiscard]] const QString &tagText() const { return m_tagText; }
    void setTagText(const QString &text);
    [[nodiscard]] bool isPreviewing() const { return m_isPreviewing; }
    void setPreviewing(bool previewing);
    [[nodiscard]] CardEditorPreviewSide previewSide() const { return m_previewSide; }
    void setPreviewSide(CardEditorPreviewSide side);
    [[nodiscard]] const std::optional<QString> &validationMessage() const { return m_validationMessage; }
    [[nodiscard]] const std::optional<QString> &successMessage() const { return m_successMessage; }
    [[nodiscard]] bool isSaving() const { return m_isSaving; }
    [[nodiscard]] const std::optional<CardEditorSeed> &currentSeed() const { return m_currentSeed; }
    [[nodiscard]] const std::optional<EditorDraft> &recoverableDraft() const { return m_recoverableDraft; }

    // Other state.
    [[nodiscard]] const std::optional<QUuid> &cardId() const { return m_cardId; }
    [[nodiscard]] const std::optional<Flashcard> &originalCard() const { return m_originalCard; }
    [[nodiscard]] const std::optional<SyncEditBaseline> &editBaseline() const { return m_editBaseline; }
    [[nodiscard]] const QUuid &draftCardID() const { return m_draftCardID; }
    [[nodiscard]] const QSet<QUuid> &draftMediaIDs() const { return m_draftMediaIDs; }
    [[nodiscard]] const QString &journalKey() const { return m_journalKey; }
    [[nodiscard]] EditorDraftJournal &draftJournal() const { return *m_deps.draftJournal; }
    // The media store's image files, which any thread may read (the editor's web view does).
    [[nodiscard]] const std::shared_ptr<ImageStorage> &imageStorage() const { return m_deps.imageStorage; }
    [[nodiscard]] int seedCount() const { return m_seedCount; }
    [[nodiscard]] const QList<QUuid> &lastCreatedCardIDs() const { return m_lastCreatedCardIDs; }

    // Derived values.
    [[nodiscard]] QList<CardTag> parsedTags() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString saveButtonTitle() const;
    [[nodiscard]] bool isEditing() const { return m_originalCard.has_value(); }
    [[nodiscard]] bool canSave() const { return !m_isSaving && (m_originalCard.has_value() || !m_cardId.has_value()); }
    [[nodiscard]] QList<CardType> availableCardTypes() const;
    [[nodiscard]] int pendingSeedCount() const { return static_cast<int>(m_pendingSeeds.size()); }

    // Loading, seeds and the next card.
    void loadExistingCard(const QUuid &id);
    void applySeed();
    Q_INVOKABLE void resetForNextCard();
    Q_INVOKABLE void skipSeed();
    void changeDeck(const QUuid &deckId);
    Q_INVOKABLE void changeDeckTo(const QString &deckIdText);
    void setImage(const QUuid &blockID, EditorSide side, const QString &attachmentText, const QByteArray &imageData);

    // Document conversion. editableBlock reads image bytes from the image storage on every call.
    [[nodiscard]] EditableBlock editableBlock(const CardBlock &block) const;
    // Never empty: an empty list gives one empty text block.
    [[nodiscard]] QList<EditableBlock> editableBlocks(const QList<CardBlock> &blocks) const;
    // The side for the rich editor: texts as they stand, blank blocks kept.
    [[nodiscard]] QList<CardBlock> documentBlocks(EditorSide side) const;
    // For saving, drafts and previews: texts trimmed, blank text and formula blocks dropped.
    [[nodiscard]] static QList<CardBlock> cardBlocks(const QList<EditableBlock> &blocks);
    [[nodiscard]] QList<CardBlock> previewFrontBlocks() const;
    [[nodiscard]] QList<CardBlock> previewBackBlocks() const;
    [[nodiscard]] QList<AnswerOption> previewOptions() const;

    // Drafts. Besides the document changes below, the sheet calls saveDraft() after each change of
    // the card type, the options or the tag text (their change signals), whoever made it.
    Q_INVOKABLE void saveDraft();
    Q_INVOKABLE void restoreDraft();
    Q_INVOKABLE void discardDraft();

    // The rich editor's document.
    [[nodiscard]] CardSideDocument editorDocument(EditorSide side) override;
    // A document equal to what editorDocument already answers changes nothing.
    void editorDidChangeDocument(const CardSideDocument &document, EditorSide side) override;
    // The page gave back the card whose save was just refused, with the keys typed while the save
    // ran: kept in the draft like any change, while the refusal's message stays, as nothing in it
    // answers that message.
    void editorDidRestoreRefusedDocument(const CardSideDocument &document, EditorSide side);
    [[nodiscard]] std::optional<QUuid> importImage(const QByteArray &data) override;
    [[nodiscard]] std::optional<QByteArray> imageData(const QUuid &attachmentID) override;
    void applyEditorBlocks(const QList<CardBlock> &blocks, EditorSide side);

    // Blocks and images.
    void addTextBlock(EditorSide side);
    void addFormulaBlock(EditorSide side);
    void addImageBlock(const QByteArray &data, EditorSide side);
    void replaceImage(const QUuid &blockID, EditorSide side, const QByteArray &data);
    void moveBlockUp(const QUuid &blockID, EditorSide side);
    void moveBlockDown(const QUuid &blockID, EditorSide side);
    void removeBlock(const QUuid &blockID, EditorSide side);
    // The sheet closes: the draft's images lose their draft owner, and the draft goes.
    Q_INVOKABLE void discardDraftMedia();

    // Answer options.
    Q_INVOKABLE void addOption();
    void removeOption(const QUuid &optionID);
    void markCorrect(const QUuid &optionID);
    Q_INVOKABLE void removeOptionWithID(const QString &optionIDText);
    Q_INVOKABLE void markCorrectWithID(const QString &optionIDText);
    Q_INVOKABLE void setOptionText(const QString &optionIDText, const QString &text);
    // Trimmed texts, blank ones dropped, identities kept.
    [[nodiscard]] QList<AnswerOption> answerOptions() const;

    // Saving and deleting; true on success.
    Q_INVOKABLE bool save();
    Q_INVOKABLE bool deleteCard();

    // The first limit the editor's state breaks, as its sentence.
    [[nodiscard]] std::optional<QString> validateLimits() const;
    [[nodiscard]] Flashcard makeCard() const;
    [[nodiscard]] static QString validationText(const DomainValidationError &error);

signals:
    // Each emitted only when its value changed.
    void deckIdChanged();
    void cardTypeChanged();
    void frontBlocksChanged();
    void backBlocksChanged();
    void optionsChanged();
    void tagTextChanged();
    void isPreviewingChanged();
    void previewSideChanged();
    void validationMessageChanged();
    void successMessageChanged();
    void isSavingChanged();
    void currentSeedChanged();
    void recoverableDraftChanged();
    void editingChanged();
    void canSaveChanged();

private:
    // What title, button, card types and canSave derive from, to publish them only on change.
    struct DerivedState {
        bool isEditing = false;
        bool offersImageBased = false;
        bool canSave = false;
        friend bool operator==(const DerivedState &, const DerivedState &) = default;
    };
    [[nodiscard]] DerivedState derivedState() const;
    void publishDerived(const DerivedState &before);
    // Whether the page's report is the side as it stands: the page reports an empty side as no
    // blocks, which here is the one empty paragraph.
    [[nodiscard]] bool isReportedAsItStands(const CardSideDocument &document, EditorSide side) const;
    void setOriginalCard(std::optional<Flashcard> card);
    void setSaving(bool saving);

    void setValidationMessage(std::optional<QString> message);
    void setSuccessMessage(std::optional<QString> message);
    void setBlocks(EditorSide side, QList<EditableBlock> blocks);
    [[nodiscard]] QList<EditableBlock> &blocksOf(EditorSide side);
    [[nodiscard]] const QList<EditableBlock> &blocksOf(EditorSide side) const;
    void setRecoverableDraft(std::optional<EditorDraft> draft);
    void setCurrentSeed(std::optional<CardEditorSeed> seed, bool queueChanged);
    void fillFrom(CardType type, const CardContentDocument &document, const QList<AnswerOption> &options);
    void moveBlock(const QUuid &blockID, EditorSide side, int offset);
    [[nodiscard]] QDateTime now() const;

    // Media.
    [[nodiscard]] MediaOwner draftOwner() const { return MediaOwner::draft(m_draftCardID); }
    // Imports and attaches to the draft owner; throws what the media store throws.
    QUuid storeDraftImage(const QByteArray &data);
    void detachDraftMedia(bool &succeeded);
    void purgeOrphans();
    // A stored draft that is dropped without being restored gives up its draft owner's images.
    void releaseDraftOwner(const EditorDraft &draft);
    // A restored draft's images move from its owner to this editor's draft owner.
    void adoptDraftOwner(const EditorDraft &draft);
    void reconcileMedia(const Flashcard &saved, const QSet<QUuid> &previouslyReferenced,
                        const QList<QUuid> &alsoOwnedBy);
    [[nodiscard]] QList<Flashcard> otherCardsOfNote(const Flashcard &card) const;
    [[nodiscard]] static QList<MediaOwner> noteSiblingOwners(const Flashcard &saved, const QList<Flashcard> &noteCards);
    [[nodiscard]] bool noteStillHasCards(const Flashcard &deleted) const;
    void releaseMedia(const Flashcard &deleted, bool noteHasCards);

    [[nodiscard]] QString deckIdText() const;
    [[nodiscard]] QString cardTypeText() const { return rawValue(m_cardType); }
    void setCardTypeText(const QString &text);
    [[nodiscard]] QVariantList frontBlockValues() const;
    [[nodiscard]] QVariantList backBlockValues() const;
    [[nodiscard]] QVariantList optionValues() const;
    [[nodiscard]] QString previewSideText() const { return rawValue(m_previewSide); }
    void setPreviewSideText(const QString &text);
    [[nodiscard]] QString validationMessageText() const { return m_validationMessage.value_or(QString()); }
    [[nodiscard]] QString successMessageText() const { return m_successMessage.value_or(QString()); }
    [[nodiscard]] bool hasCurrentSeed() const { return m_currentSeed.has_value(); }
    [[nodiscard]] bool hasRecoverableDraft() const { return m_recoverableDraft.has_value(); }
    [[nodiscard]] QStringList availableCardTypeValues() const;

    QUuid m_deckId;
    std::optional<QUuid> m_cardId;
    Dependencies m_deps;
    CardLoader m_loadCard;

    CardType m_cardType = CardType::basic;
    QList<EditableBlock> m_frontBlocks;
    QList<EditableBlock> m_backBlocks;
    QList<EditableOption> m_options;
    QString m_tagText;
    bool m_isPreviewing = false;
    CardEditorPreviewSide m_previewSide = CardEditorPreviewSide::front;
    std::optional<QString> m_validationMessage;
    std::optional<QString> m_successMessage;
    bool m_isSaving = false;
    std::optional<CardEditorSeed> m_currentSeed;
    std::optional<EditorDraft> m_recoverableDraft;

    std::optional<Flashcard> m_originalCard;
    std::optional<SyncEditBaseline> m_editBaseline;
    QUuid m_draftCardID;
    QSet<QUuid> m_draftMediaIDs;
    QString m_journalKey;
    QList<CardEditorSeed> m_pendingSeeds;
    int m_seedCount = 0;
    QList<QUuid> m_lastCreatedCardIDs;
};

} // namespace tavrel
