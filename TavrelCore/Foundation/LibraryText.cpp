#include "Foundation/LibraryText.h"

#include "Foundation/UnicodeText.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace tavrel {

QString trimmedLibraryText(const QString &text)
{
    // QChar::isSpace is exactly the set above: the Z categories (all in the BMP),
    // U+0009...U+000D and U+0085.
    return text.trimmed();
}

qsizetype graphemeCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QList<qsizetype> graphemeBoundaries(QStringView text)
{
    QList<qsizetype> boundaries{0};
    if (text.isEmpty())
        return boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary())
        boundaries.append(next);
    return boundaries;
}

QString normalizedLibraryName(const QString &name)
{
    const QString decomposed = trimmedLibraryText(name).normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        char32_t code = decomposed.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(code) && i + 1 < decomposed.size() && decomposed.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1));
            units = 2;
        }
        // Accents are non-spacing marks once decomposed; dropping them folds diacritics.
        if (QChar::category(code) != QChar::Mark_NonSpacing)
            stripped.append(decomposed.mid(i, units));
        i += units - 1;
    }
    // Qt folds case one code unit at a time; the full folding of sharp s is added by hand.
    QString folded = stripped.toCaseFolded();
    folded.replace(QChar(0x00DF), QStringLiteral("ss"));
    return folded.normalized(QString::NormalizationForm_C);
}

QString restoreNameKey(const QString &name)
{
    return lowercasedText(trimmedLibraryText(name));
}

} // namespace tavrel
