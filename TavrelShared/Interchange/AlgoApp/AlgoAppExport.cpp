/*
 * Recognises an AlgoApp export and takes the deck XML and media out of it. Recognition and reading
 * both branch on the ZIP signature and share one test for a deck element, but for bare text
 * recognition decodes a short prefix while reading searches the whole text. Archive paths are
 * sorted before they are tried, so the choice of deck does not hang on the order of the entries or
 * of a hash.
 */
#include "Interchange/AlgoApp/AlgoAppExport.h"

#include "Foundation/UnicodeText.h"
#include "Interchange/ForeignText.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/ZipArchive.h"

#include <QStringList>

#include <algorithm>

namespace tavrel {

namespace {

constexpr qsizetype algoContentCheckBytes = 4096;

bool isAlgoAppXMLPath(const QString &path)
{
    return path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
}

// The sort has to come first, because std::unique drops only neighbouring repeats.
QStringList algoCodePointSorted(QStringList paths)
{
    std::sort(paths.begin(), paths.end(),
              [](const QString &lhs, const QString &rhs) { return codePointLess(lhs, rhs); });
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

InterchangeMediaMap algoAppMediaMap(const QHash<QString, QByteArray> &entries)
{
    QStringList paths;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        if (it.key().startsWith(QLatin1String("blobs/")) && !it.value().isEmpty())
            paths.append(it.key());
    }
    // Of two entries with one last component, the later path wins, the same on every run.
    InterchangeMediaMap media;
    // With blobs/a/x.png and blobs/b/x.png, the second is inserted last and takes the name x.png.
    for (const QString &path : algoCodePointSorted(paths)) {
        const QString name = path.sliced(path.lastIndexOf(u'/') + 1);
        // A path that ends in a slash leaves an empty name, which no media reference could use.
        if (!name.isEmpty())
            media.insert(name, entries.value(path));
    }
    return media;
}

} // namespace

bool containsAlgoAppDeckElement(QStringView text)
{
    const qsizetype found = text.indexOf(u"<deck", 0, Qt::CaseInsensitive);
    if (found < 0)
        return false;
    // Five is the length of "<deck". In "<deck name=" the next character is a space and the text
    // passes; in "<decks>" it is "s" and the text does not.
    const qsizetype next = found + 5;
    // A prefix cut off right after "<deck" still counts, since nothing speaks against it yet.
    if (next >= text.size())
        return true;
    const QChar c = text[next];
    return c == u'>' || c == u' ' || c == u'\n' || c == u'\r' || c == u'\t';
}

bool isAlgoAppExport(const QByteArray &data)
{
    if (!ForeignText::hasZipSignature(data))
        return containsAlgoAppDeckElement(
            ForeignText::decodeUTF8(QByteArrayView(data).first(std::min(data.size(), algoContentCheckBytes))));
    try {
        ZipArchiveView view = ZipArchiveView::open(data);
        QStringList paths;
        for (const ZipArchiveView::Entry &entry : view.entries()) {
            if (isAlgoAppXMLPath(entry.path))
                paths.append(entry.path);
        }
        for (const QString &path : algoCodePointSorted(paths)) {
            // Entries are inflated one at a time, and the first one with a deck element ends the
            // search.
            const std::optional<QByteArray> bytes = view.inflate(path);
            if (bytes && containsAlgoAppDeckElement(ForeignText::decodeUTF8(*bytes)))
                return true;
        }
    } catch (const InterchangeError &) {
    } catch (const ZipArchiveError &) {
    }
    // Reached when no entry matched, and also when opening or inflating threw one of the two
    // caught errors: an unreadable archive is answered with false.
    return false;
}

std::optional<QString> findAlgoAppDeckXML(const QHash<QString, QByteArray> &entries)
{
    QStringList paths;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        if (isAlgoAppXMLPath(it.key()))
            paths.append(it.key());
    }
    for (const QString &path : algoCodePointSorted(paths)) {
        QString text = ForeignText::decodeUTF8(entries.value(path));
        if (containsAlgoAppDeckElement(text))
            return text;
    }
    return std::nullopt;
}

AlgoAppExport readAlgoAppExport(const QByteArray &data)
{
    if (ForeignText::hasZipSignature(data)) {
        // The deck search and the media map both work from this one set of entries.
        const QHash<QString, QByteArray> entries = readZipArchive(data);
        std::optional<QString> xml = findAlgoAppDeckXML(entries);
        if (!xml)
            throw InterchangeError::malformed(QStringLiteral("This archive has no AlgoApp deck XML in it."));
        return AlgoAppExport{std::move(*xml), algoAppMediaMap(entries)};
    }
    QString text = ForeignText::decodeUTF8(data);
    if (!containsAlgoAppDeckElement(text))
        throw InterchangeError::malformed(QStringLiteral("This XML file does not contain an AlgoApp deck."));
    return AlgoAppExport{std::move(text), {}};
}

} // namespace tavrel
