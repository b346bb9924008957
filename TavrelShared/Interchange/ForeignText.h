#pragma once

// Text handling the readers of other programs' files share.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace tavrel::ForeignText {

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD, a leading byte-order mark dropped:
// decoding never fails, and a mark some editors write never sticks to the first header name.
[[nodiscard]] QString decodeUTF8(QByteArrayView bytes);

// The bytes as UTF-8 with every byte-order mark kept, a leading one too: for names, where a mark is
// part of the name and dropping it can make two names one.
[[nodiscard]] QString decodeUTF8KeepingMarks(QByteArrayView bytes);

// Whether the data begins with the local file header signature of a ZIP archive.
[[nodiscard]] bool hasZipSignature(const QByteArray &data);

} // namespace tavrel::ForeignText
