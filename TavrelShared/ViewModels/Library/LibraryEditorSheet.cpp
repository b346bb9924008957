/*
 * Holds the draft behind one create or edit request and passes it to a caller's callback. The
 * factories fix the kind, the mode and the request ID for the sheet's lifetime, while the setters
 * change only the name, symbol and accent. Length, counter and validity are not stored: each is
 * worked out from the current name on every read, so they cannot drift from it. save() checks that
 * validity again, runs the callback and asks for dismissal only when it returns true.
 */
#include "ViewModels/Library/LibraryEditorSheet.h"

#include "Foundation/LibraryText.h"
#include "Foundation/PublishedValue.h"
#include "Foundation/TextEnum.h"

namespace tavrel {

namespace {

// Builds the text that names the request. `kind` shows only when creating without a place; with a
// place, folder and deck requests share the "create-" plus id form.
QString libraryEditorRequestID(bool isCreating, const std::optional<QUuid> &id, LibraryEditorSheet::ItemKind kind)
{
    // Editing needs an id, since the optional is dereferenced here without a check. QUuid writes
    // lower-case hex digits, hence toUpper().
    if (!isCreating)
        return QStringLiteral("edit-") + id->toString(QUuid::WithoutBraces).toUpper();
    if (!id)
        return kind == LibraryEditorSheet::ItemKind::folder ? QStringLiteral("create-root") : QStringLiteral("create-unfiled");
    return QStringLiteral("create-") + id->toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

LibraryEditorSheet::LibraryEditorSheet(ItemKind kind, bool isCreating, QString requestID, QString name,
                                       QString symbolName, DeckAccent accent, SaveAction onSave)
    : m_kind(kind)
    , m_isCreating(isCreating)
    , m_requestID(std::move(requestID))
    , m_name(std::move(name))
    , m_symbolName(std::move(symbolName))
    , m_accent(accent)
    , m_onSave(std::move(onSave))
{
}

// `place` goes only into the request ID and is not kept, so the save action must know by itself
// where the new item belongs.
std::unique_ptr<LibraryEditorSheet> LibraryEditorSheet::creating(ItemKind kind, const std::optional<QUuid> &place,
                                                                 SaveAction onSave)
{
    // std::make_unique cannot reach the private constructor, hence the plain new. The name starts
    // empty, so canSave() is false until something is typed.
    return std::unique_ptr<LibraryEditorSheet>(new LibraryEditorSheet(
        kind, true, libraryEditorRequestID(true, place, kind), QString(),
        kind == ItemKind::folder ? folderSymbolDefault : deckSymbolDefault, DeckAccent::blue, std::move(onSave)));
}

std::unique_ptr<LibraryEditorSheet> LibraryEditorSheet::editing(const Folder &folder, SaveAction onSave)
{
    // The sheet takes copies of the folder's fields, so later changes to `folder` do not show in
    // an open sheet.
    return std::unique_ptr<LibraryEditorSheet>(
        new LibraryEditorSheet(ItemKind::folder, false, libraryEditorRequestID(false, folder.id, ItemKind::folder),
                               folder.name, folder.symbolName, folder.accent, std::move(onSave)));
}

std::unique_ptr<LibraryEditorSheet> LibraryEditorSheet::editing(const Deck &deck, SaveAction onSave)
{
    return std::unique_ptr<LibraryEditorSheet>(
        new LibraryEditorSheet(ItemKind::deck, false, libraryEditorRequestID(false, deck.id, ItemKind::deck),
                               deck.title, deck.symbolName, deck.accent, std::move(onSave)));
}

QString LibraryEditorSheet::title() const
{
    if (m_kind == ItemKind::folder)
        return m_isCreating ? QStringLiteral("New Folder") : QStringLiteral("Edit Folder");
    return m_isCreating ? QStringLiteral("New Deck") : QStringLiteral("Edit Deck");
}

QString LibraryEditorSheet::confirmTitle() const
{
    return m_isCreating ? QStringLiteral("Create") : QStringLiteral("Save");
}

QString LibraryEditorSheet::namePlaceholder() const
{
    return m_kind == ItemKind::folder ? QStringLiteral("Folder name") : QStringLiteral("Deck name");
}

QStringList LibraryEditorSheet::symbolChoices() const
{
    // Each list is built once, on first use. It contains the default symbol of its kind, so a new
    // sheet starts on a symbol that is among the choices; keep that true when editing either list.
    static const QStringList folderSymbols{
        QStringLiteral("folder.fill"),        QStringLiteral("tray.full.fill"),      QStringLiteral("books.vertical.fill"),
        QStringLiteral("graduationcap.fill"), QStringLiteral("function"),            QStringLiteral("flask.fill"),
        QStringLiteral("globe.americas.fill"), QStringLiteral("brain.head.profile"), QStringLiteral("paintpalette.fill"),
        QStringLiteral("music.note"),         QStringLiteral("chart.bar.fill"),      QStringLiteral("heart.fill"),
        QStringLiteral("star.fill"),          QStringLiteral("bookmark.fill"),       QStringLiteral("briefcase.fill"),
        QStringLiteral("leaf.fill")};
    static const QStringList deckSymbols{
        QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("rectangle.stack.fill"),
        QStringLiteral("doc.text.fill"),           QStringLiteral("function"),
        QStringLiteral("flask.fill"),              QStringLiteral("globe.americas.fill"),
        QStringLiteral("brain.head.profile"),      QStringLiteral("textformat"),
        QStringLiteral("number"),                  QStringLiteral("character.book.closed.fill"),
        QStringLiteral("atom"),                    QStringLiteral("testtube.2"),
        QStringLiteral("music.note"),              QStringLiteral("chart.pie.fill"),
        QStringLiteral("heart.text.square.fill"),  QStringLiteral("star.fill")};
    return m_kind == ItemKind::folder ? folderSymbols : deckSymbols;
}

// Stores the text as typed, blanks included; trimming happens on reading. nameChanged is also the
// notify signal of nameLength, counterText, isNameTooLong and canSave, so bindings on those follow
// each edit.
void LibraryEditorSheet::setName(const QString &name)
{
    publishValue(this, m_name, name, &LibraryEditorSheet::nameChanged);
}

void LibraryEditorSheet::setSymbolName(const QString &symbolName)
{
    publishValue(this, m_symbolName, symbolName, &LibraryEditorSheet::symbolNameChanged);
}

void LibraryEditorSheet::setAccent(DeckAccent accent)
{
    publishValue(this, m_accent, accent, &LibraryEditorSheet::accentChanged);
}

// A text that matches no accent is ignored: the current accent stays and no signal is sent.
void LibraryEditorSheet::setAccentText(const QString &text)
{
    if (const std::optional<DeckAccent> accent = fromRawValue<DeckAccent>(text))
        setAccent(*accent);
}

QString LibraryEditorSheet::trimmedName() const
{
    return trimmedLibraryText(m_name);
}

// Counts user-perceived characters, not UTF-16 units: an "e" followed by a combining accent is one
// here, although QString::size() gives two.
int LibraryEditorSheet::nameLength() const
{
    return int(graphemeCount(trimmedName()));
}

QString LibraryEditorSheet::counterText() const
{
    return QString::number(nameLength()) + QLatin1Char('/') + QString::number(maxLength());
}

// With a limit of 80, lengths 1 to 80 pass, while 0 (empty or only blanks) and 81 fail. Symbol and
// accent are not checked.
bool LibraryEditorSheet::canSave() const
{
    const int length = nameLength();
    return length >= 1 && length <= maxLength();
}

// The order of the tests matters: the action is not called for an invalid name, and an empty
// std::function, which would throw when called, counts as not saved.
bool LibraryEditorSheet::save()
{
    // The trimmed name is what the library stores and compares, so the caller gets that, never the
    // blanks typed around it.
    if (!canSave() || !m_onSave || !m_onSave(trimmedName(), m_symbolName, m_accent))
        return false;
    emit dismissRequested();
    return true;
}

} // namespace tavrel
