#pragma once
// Small value makers that many test files use: one definition each, since unity batches put
// several test files in one translation unit.
#include <QDateTime>
#include <QString>
#include <QUuid>

namespace tavrel::testing {

// An identifier from its text form (either case, with or without braces).
inline QUuid uuid(const char *text)
{
    return QUuid::fromString(QLatin1StringView(text));
}

// A distinct, readable identifier per small number: 00000001-0000-..., 00000002-0000-...
inline QUuid idOf(int n)
{
    return QUuid(static_cast<uint>(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// The instant the engine-backed tests take as now.
inline const QDateTime kReferenceNow = QDateTime::fromString(QStringLiteral("2026-03-10T09:30:00.000Z"), Qt::ISODateWithMs);

// Text from a UTF-8 literal.
inline QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace tavrel::testing
