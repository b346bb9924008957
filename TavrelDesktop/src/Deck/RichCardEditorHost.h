#pragma once

// One card editor session for the card editor sheet: the editor page with its bridge and web view,
// the image picker the page's image requests go to, the media coordinator and the session
// controller, built once in that order and kept together for the sheet's life. The host also keeps
// the sheet's own state (cards added, the closing and saving steps, the link rule, the labels that
// follow the card type), so the sheet's QML only binds and forwards. Main thread only.

#include "Editor/EditorMediaCoordinator.h"
#include "Editor/EditorWebViewPool.h"
#include "Library/LibraryEnumerations.h"
#include "ViewModels/CardEditor/CardEditorRecords.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <QElapsedTimer>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class CardEditorViewModel;
class EditorSessionController;
class PreparedEditorPage;

// Named, not file-local: it lives in a coroutine frame.
namespace richcardeditordetail {
struct PendingImagePick {
    std::optional<QUrl> chosen;
    bool finished = false;
    std::coroutine_handle<> waiter;
};
} // namespace richcardeditordetail

// The editor's image picker: each request asks the sheet to show its open panel for one image file
// and waits for the answer. Only the file's address comes back; reading and checking it is the
// media coordinator's work.
class RichCardEditorImagePicker : public QObject, public EditorMediaPicking {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the card editor host.")
    Q_PROPERTY(bool isPicking READ isPicking NOTIFY isPickingChanged)
    // "Insert Image" or "Replace Image", and the accepting button's "Insert" or "Replace".
    Q_PROPERTY(QString title READ title NOTIFY isPickingChanged)
    Q_PROPERTY(QString acceptLabel READ acceptLabel NOTIFY isPickingChanged)
    // The open panel's filters: every image format this device reads, and nothing else.
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)

public:
    explicit RichCardEditorImagePicker(QObject *parent = nullptr);
    ~RichCardEditorImagePicker() override;

    QCoro::Task<std::optional<PickedMediaSource>> pickImage(ImagePickerRequest request) override;

    [[nodiscard]] bool isPicking() const { return m_pending != nullptr; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString acceptLabel() const;
    [[nodiscard]] static QStringList nameFilters();

    // The panel's answer; an empty or non-local address counts as nothing chosen.
    Q_INVOKABLE void choose(const QUrl &file);
    Q_INVOKABLE void cancel();

signals:
    // The sheet opens its panel.
    void pickRequested();
    void isPickingChanged();

private:
    void finish(std::optional<QUrl> chosen);

    std::shared_ptr<richcardeditordetail::PendingImagePick> m_pending;
    ImagePickerInsertion m_insertion = ImagePickerInsertion::block;
};

class RichCardEditorHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for one sheet by RichCardEditorHostMaker.")
    Q_MOC_INCLUDE("ViewModels/CardEditor/CardEditorViewModel.h")
    Q_MOC_INCLUDE("ViewModels/CardEditor/EditorSessionController.h")
    Q_PROPERTY(tavrel::CardEditorViewModel *viewModel READ viewModel CONSTANT)
    Q_PROPERTY(tavrel::EditorSessionController *controller READ controller CONSTANT)
    Q_PROPERTY(tavrel::RichCardEditorImagePicker *picker READ picker CONSTANT)
    // The editor page's view; RichEditorView puts it on screen. Null for a page without one.
    Q_PROPERTY(QQuickItem *webView READ webView CONSTANT)
    Q_PROPERTY(bool isNewCard READ isNewCard CONSTANT)
    Q_PROPERTY(int savedCardCount READ savedCardCount NOTIFY savedCardCountChanged)
    // "Close", or "Done" once a card was added.
    Q_PROPERTY(QString closeTitle READ closeTitle NOTIFY savedCardCountChanged)
    // "Front side · Proposal 2 of 3 · 1 card added".
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(QString proposalLabel READ proposalLabel NOTIFY subtitleChanged)
    // The validation message, else the session's status line; empty when neither.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // Ready and not busy: the toolbar, the side picker, Skip and Save need it.
    Q_PROPERTY(bool isEditorAvailable READ isEditorAvailable NOTIFY editorAvailabilityChanged)
    // While a save or a close runs; Close, Save and Skip wait.
    Q_PROPERTY(bool isFinishing READ isFinishing NOTIFY isFinishingChanged)
    // The page is ready and no save or close runs: a side switch, a save or a close asked for now is
    // taken, behind whatever capture is still running.
    Q_PROPERTY(bool acceptsRequests READ acceptsRequests NOTIFY editorAvailabilityChanged)
    // A cloze card whose back is still empty: said at the Back field before Save refuses it.
    Q_PROPERTY(QString backHint READ backHint NOTIFY backHintChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    // [{value: "basic", title: "Basic"}, ...] in menu order; announced only when the list changes, so
    // the menu is not rebuilt (and reset to its first item) by a change of type.
    Q_PROPERTY(QVariantList cardTypeChoices READ cardTypeChoices NOTIFY cardTypeChoicesChanged)
    // The card's type in that list; -1 for a type it does not offer.
    Q_PROPERTY(int cardTypeIndex READ cardTypeIndex NOTIFY cardTypeChanged)
    Q_PROPERTY(QString frontSideLabel READ frontSideLabel NOTIFY cardTypeChanged)
    Q_PROPERTY(QString backSideLabel READ backSideLabel NOTIFY cardTypeChanged)
    Q_PROPERTY(bool showsClozeHint READ showsClozeHint NOTIFY cardTypeChanged)
    Q_PROPERTY(bool showsAnswers READ showsAnswers NOTIFY cardTypeChanged)
    // 790 for multiple choice, else 660; the sheet clamps it to the window.
    Q_PROPERTY(int preferredHeight READ preferredHeight NOTIFY cardTypeChanged)
    // The decks a new card may move to, [{id, name}]; the deck menu shows only with some.
    Q_PROPERTY(QVariantList deckChoices READ deckChoices WRITE setDeckChoices NOTIFY deckChoicesChanged)
    Q_PROPERTY(bool showsDeckMenu READ showsDeckMenu NOTIFY deckChoicesChanged)
    // The answer options' ids in list order, changed only when options come or go or move, so rows
    // are not rebuilt while an option's text is typed; their texts and marks by id.
    Q_PROPERTY(QStringList optionIDs READ optionIDs NOTIFY optionIDsChanged)
    // id -> {text, isCorrect}.
    Q_PROPERTY(QVariantMap optionStates READ optionStates NOTIFY optionStatesChanged)
    // The chosen deck's name, or "Choose a deck".
    Q_PROPERTY(QString deckMenuTitle READ deckMenuTitle NOTIFY deckChoicesChanged)

public:
    static constexpr int sheetWidth = 760;
    static constexpr int sheetHeight = 660;
    static constexpr int multipleChoiceSheetHeight = 790;

    // The page, its bridge and its view, made with the given image lookup.
    using EditorMaker = EditorWebViewFactory;

    // Builds the session over the view model: the editor (whose page starts loading), the picker,
    // the media coordinator and the session controller. `closesAfterSeeds` closes the sheet once
    // the last proposal is saved or skipped. With a page prepared ahead (`prepared`), the editor is
    // that page, and its start counts only from now: a page that is ready already is ready at once.
    RichCardEditorHost(std::unique_ptr<CardEditorViewModel> viewModel, const EditorMaker &makeEditor,
                       bool closesAfterSeeds = false, QObject *parent = nullptr, PreparedEditorPage *prepared = nullptr);
    ~RichCardEditorHost() override;

    [[nodiscard]] CardEditorViewModel *viewModel() const { return m_viewModel.get(); }
    [[nodiscard]] EditorSessionController *controller() const { return m_controller.get(); }
    [[nodiscard]] RichCardEditorImagePicker *picker() const { return m_picker.get(); }
    [[nodiscard]] QQuickItem *webView() const;
    [[nodiscard]] bool isNewCard() const;
    [[nodiscard]] int savedCardCount() const { return m_savedCardCount; }
    [[nodiscard]] QString closeTitle() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString proposalLabel() const;
    [[nodiscard]] QString message() const;
    [[nodiscard]] bool isEditorAvailable() const;
    [[nodiscard]] bool isFinishing() const { return m_isFinishing; }
    [[nodiscard]] bool acceptsRequests() const;
    [[nodiscard]] QString backHint() const;
    [[nodiscard]] bool canSave() const;
    [[nodiscard]] QVariantList cardTypeChoices() const;
    [[nodiscard]] int cardTypeIndex() const;
    [[nodiscard]] QString frontSideLabel() const;
    [[nodiscard]] QString backSideLabel() const;
    [[nodiscard]] bool showsClozeHint() const;
    [[nodiscard]] bool showsAnswers() const;
    [[nodiscard]] int preferredHeight() const;
    [[nodiscard]] const QVariantList &deckChoices() const { return m_deckChoices; }
    void setDeckChoices(const QVariantList &choices);
    [[nodiscard]] bool showsDeckMenu() const { return isNewCard() && !m_deckChoices.isEmpty(); }
    [[nodiscard]] QString deckMenuTitle() const;
    [[nodiscard]] const QStringList &optionIDs() const { return m_optionIDs; }
    [[nodiscard]] QVariantMap optionStates() const;

    // The type menu's label of a card type.
    [[nodiscard]] static QString typeTitle(CardType type);
    // The address a link sends: trimmed, and only an http or https address with a host or a mailto
    // address with a recipient; empty for anything else (nothing is sent then).
    [[nodiscard]] static QString acceptableLink(const QString &text);
    [[nodiscard]] Q_INVOKABLE QString linkToSend(const QString &text) const { return acceptableLink(text); }

    // The editor page's theme: "dark" or "light".
    Q_INVOKABLE void applyColorScheme(bool dark);
    // The toolbar's commands without a value (toggleBold, insertImage, undo, ...); other names are
    // not sent from here.
    Q_INVOKABLE void sendCommand(const QString &name);
    Q_INVOKABLE void setHeading(int level);
    // "leading", "center" or "trailing".
    Q_INVOKABLE void setAlignment(const QString &alignment);
    // Sends the acceptable form of the address; false, sending nothing, when there is none.
    Q_INVOKABLE bool applyLink(const QString &text);
    // "front" or "back": captures the side shown, then shows the other. Asked while a capture runs
    // (another switch), it goes behind it, as Save and Close do: none of them is dropped.
    Q_INVOKABLE void selectSide(const QString &side);
    // Whether the side ("front" or "back") is the last one picked, though a switch to it may still run.
    [[nodiscard]] Q_INVOKABLE bool isSidePicked(const QString &side) const;
    // The page's own focus, with the caret at the end of the side shown: the view holding the
    // keyboard is not enough, as the page then has no focused element and typing reaches nothing.
    Q_INVOKABLE void focusPage();

    // The fields outside the web editor; each change is stored as the draft at once.
    Q_INVOKABLE void setCardType(const QString &rawValue);
    Q_INVOKABLE void setTagText(const QString &text);
    Q_INVOKABLE void addOption();
    Q_INVOKABLE void removeOption(const QString &optionID);
    Q_INVOKABLE void markCorrect(const QString &optionID);
    Q_INVOKABLE void setOptionText(const QString &optionID, const QString &text);
    Q_INVOKABLE void chooseDeck(const QString &deckID);

    // The top bar and the draft banner. Save and close run on, and report through the signals. While a
    // side switch runs they go behind it; a Save while a save runs is refused (its button is off).
    Q_INVOKABLE void save();
    Q_INVOKABLE void close();
    Q_INVOKABLE void skipProposal();
    Q_INVOKABLE void restoreDraft();
    Q_INVOKABLE void discardDraft();
    // The sheet is gone: the host goes at the event loop's next turn.
    Q_INVOKABLE void release();

    QCoro::Task<void> runSave();
    QCoro::Task<void> runClose();
    QCoro::Task<void> runSkip();
    // No proposal waits behind this card, and the sheet closes once it is saved or skipped.
    [[nodiscard]] bool closesAfterThisCard() const;

signals:
    // After every successful save.
    void saved();
    // After each successful save of a new card: the cards made, the deck they are in and the
    // proposal on screen when the save began (empty without one).
    void cardsCreated(const QStringList &cardIDs, const QString &deckID, const QString &proposalID);
    // The sheet closes.
    void dismissRequested();

    void savedCardCountChanged();
    void subtitleChanged();
    void messageChanged();
    void editorAvailabilityChanged();
    void isFinishingChanged();
    void canSaveChanged();
    void cardTypeChanged();
    void cardTypeChoicesChanged();
    void deckChoicesChanged();
    void optionIDsChanged();
    void optionStatesChanged();
    void backHintChanged();

private:

    void setFinishing(bool finishing);
    void refreshOptionIDs();
    // Lets the edit's images go unless a kept draft still shows them.
    void releaseUnkeptDraftMedia();

    std::unique_ptr<CardEditorViewModel> m_viewModel;
    // Since the sheet asked for its editor.
    QElapsedTimer m_openedClock;
    std::unique_ptr<EditorWebView> m_editor;
    std::shared_ptr<RichCardEditorImagePicker> m_picker;
    std::unique_ptr<EditorMediaCoordinator> m_media;
    std::unique_ptr<EditorSessionController> m_controller;
    bool m_closesAfterSeeds = false;
    int m_savedCardCount = 0;
    bool m_isFinishing = false;
    QString m_backHint;
    QVariantList m_deckChoices;
    QStringList m_optionIDs;
};

// A deck offered by the card editor's deck menu.
struct CardEditorDeckChoice {
    QUuid id;
    QString name;

    friend bool operator==(const CardEditorDeckChoice &, const CardEditorDeckChoice &) = default;
};

// A new card's editor as a screen composes it: the deck, the proposed cards shown one after another,
// whether the sheet closes once the last of them is saved or skipped, and the decks the card may
// move to. Handed to the sheet as a QVariant.
struct CardEditorComposition {
    QUuid deckID;
    QList<CardEditorSeed> seeds;
    bool closesAfterSeeds = false;
    QList<CardEditorDeckChoice> deckChoices;
};

// Opens card editor hosts for the screens: a view model from the container for the deck and card,
// and the editor page prepared ahead, or one made in the QML engine of the sheet that asks.
class RichCardEditorHostMaker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made with the application container.")

public:
    using ViewModelMaker = std::function<std::unique_ptr<CardEditorViewModel>(
        const QUuid &deckID, const std::optional<QUuid> &cardID, const QList<CardEditorSeed> &seeds)>;

    // Without an editor maker, pages are web views made in the asking sheet's QML engine.
    explicit RichCardEditorHostMaker(ViewModelMaker makeViewModel, RichCardEditorHost::EditorMaker makeEditor = {},
                                     QObject *parent = nullptr);
    ~RichCardEditorHostMaker() override;

    // Starts an editor page ahead of the next opening (in the QML engine of `context` without an
    // editor maker), unless one is waiting already. The next host takes it; once that host is
    // gone, the one after it is prepared too.
    Q_INVOKABLE void prepareEditorPage(QObject *context);
    [[nodiscard]] Q_INVOKABLE bool hasPreparedPage() const;
    [[nodiscard]] Q_INVOKABLE bool isPreparedPageReady() const;

    // A host for a new card (empty card id) or an existing one, owned by `sheet`; null for a deck id
    // that is no identifier, or without an editor maker or QML engine.
    Q_INVOKABLE tavrel::RichCardEditorHost *open(const QString &deckID, const QString &cardID, QObject *sheet);
    // A host for a new card as composed (a CardEditorComposition), starting on its first proposal;
    // null for anything else.
    Q_INVOKABLE tavrel::RichCardEditorHost *openComposition(const QVariant &composition, QObject *sheet);
    [[nodiscard]] RichCardEditorHost *open(const CardEditorComposition &composition, QObject *sheet);

private:
    [[nodiscard]] RichCardEditorHost *make(const QUuid &deckID, const std::optional<QUuid> &cardID,
                                           const QList<CardEditorSeed> &seeds, bool closesAfterSeeds, QObject *sheet);

    [[nodiscard]] RichCardEditorHost::EditorMaker editorMakerFor(QObject *context);

    ViewModelMaker m_makeViewModel;
    RichCardEditorHost::EditorMaker m_makeEditor;
    std::unique_ptr<PreparedEditorPage> m_prepared;
    // The engine whose web views the prepared page is made in.
    QPointer<QObject> m_preparedContext;
};

} // namespace tavrel

Q_DECLARE_METATYPE(tavrel::CardEditorComposition)
