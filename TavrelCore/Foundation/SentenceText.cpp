/*
 * Assembles display text from a count or a user's name; the digits come from QString::number,
 * which uses no locale and so no group separators.
 */
#include "SentenceText.h"

namespace tavrel {

QString countedText(qint64 count, const QString &one, const QString &other)
{
    // A copy, because replace edits in place; every "%1" in the form is replaced.
    QString form = count == 1 ? one : other;
    return form.replace(QStringLiteral("%1"), QString::number(count));
}

QString countedNoun(qint64 count, const QString &singular)
{
    return countedNoun(count, singular, singular + QLatin1Char('s'));
}

QString countedNoun(qint64 count, const QString &singular, const QString &plural)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

QString isolatedUserText(const QString &text)
{
    return QChar(0x2068) + text + QChar(0x2069);
}

} // namespace tavrel
