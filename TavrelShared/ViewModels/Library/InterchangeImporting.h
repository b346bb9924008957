#pragma once

// What the file import controller needs of the interchange service: reading a picked file into an
// import session with its preview (writing nothing), and storing a session in one save. The service
// itself lives with the interchange formats; tests use a fake.

#include "Foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace tavrel {

// An error whose sentence a user may read as it is (every interchange error supplies one).
class UserDescribedError {
public:
    virtual ~UserDescribedError() = default;
    [[nodiscard]] virtual std::optional<QString> userDescription() const = 0;
};

// One deck of the file: its identifier there (the row's identity), its title, and its title after the
// names of its enclosing folders in the file, outermost first, joined by " / ".
struct ImportDeckSummary {
    QString id;
    QString name;
    QString path;
    std::int64_t cardCount = 0;
    std::int64_t basicCount = 0;
    std::int64_t mcqCount = 0;

    friend bool operator==(const ImportDeckSummary &, const ImportDeckSummary &) = default;
};

enum class InterchangeSeverity { info, warning, error };

// One remark on what the file's format does not carry; the message is shown as it is.
struct InterchangeWarning {
    InterchangeSeverity severity = InterchangeSeverity::info;
    QString message;

    // "info", "warning" or "error", then "|", then the message.
    [[nodiscard]] QString identity() const
    {
        static const char *const names[] = {"info", "warning", "error"};
        return QString::fromLatin1(names[static_cast<int>(severity)]) + QLatin1Char('|') + message;
    }

    friend bool operator==(const InterchangeWarning &, const InterchangeWarning &) = default;
};

// What the preview sheet shows of a parsed file.
struct ImportPreview {
    bool isFolder = false;
    QString rootName;
    std::int64_t deckCount = 0;
    std::int64_t cardCount = 0;
    std::int64_t basicCount = 0;
    std::int64_t mcqCount = 0;
    std::int64_t formulaCount = 0;
    std::int64_t imageCount = 0;
    QList<ImportDeckSummary> deckSummaries;
    QList<InterchangeWarning> warnings;
    bool hasNameConflict = false;

    friend bool operator==(const ImportPreview &, const ImportPreview &) = default;
};

// The parsed package of one format; only the service that made it looks inside.
class ImportPackage {
public:
    virtual ~ImportPackage() = default;
};

// A parsed file waiting for the user's decision; the controller only holds it and hands it back.
struct ImportSession {
    std::shared_ptr<const ImportPackage> package;
    QString format;
    ImportPreview preview;

    friend bool operator==(const ImportSession &, const ImportSession &) = default;
};

struct ImportSummary {
    QString importedName;
    std::int64_t deckCount = 0;
    std::int64_t cardCount = 0;
    QStringList warnings;

    friend bool operator==(const ImportSummary &, const ImportSummary &) = default;
};

class InterchangeImporting {
public:
    virtual ~InterchangeImporting() = default;
    // Picks the format from the path extension and builds the preview; writes nothing.
    [[nodiscard]] virtual ImportSession importFile(const QByteArray &bytes, const QString &pathExtension) const = 0;
    // Writes the session's folders, decks, cards and media in one save.
    virtual ImportSummary applyImport(const ImportSession &session) const = 0;
};

} // namespace tavrel
