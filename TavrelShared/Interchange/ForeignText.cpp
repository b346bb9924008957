#include "Interchange/ForeignText.h"

#include <QStringDecoder>

#include <algorithm>

namespace tavrel::ForeignText {

QString decodeUTF8(QByteArrayView bytes)
{
    // Exactly one mark goes: the decoder is told to keep any, as QString::fromUtf8 would drop it too.
    const QByteArrayView mark("\xEF\xBB\xBF", 3);
    if (bytes.startsWith(mark))
        bytes = bytes.sliced(3);
    return decodeUTF8KeepingMarks(bytes);
}

QString decodeUTF8KeepingMarks(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

bool hasZipSignature(const QByteArray &data)
{
    return data.startsWith(QByteArrayView("PK\x03\x04", 4));
}

} // namespace tavrel::ForeignText
