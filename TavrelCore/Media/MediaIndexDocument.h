#pragma once

// The media index as a value: its records and checksum entries, and its JSON document form (the
// index file of the local media store and the earlier "CardMediaIndex.json").

#include "Media/MediaAttachment.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace tavrel {

struct MediaIndexRecord {
    MediaAttachment attachment;
    // MediaOwner keys.
    QSet<QString> owners;
    // When the record last lost its last owner, or was created by an import or a download.
    std::optional<QDateTime> orphanedAt;

    friend bool operator==(const MediaIndexRecord &, const MediaIndexRecord &) = default;
};

struct MediaIndexFile {
    // Record key (the attachment identifier's upper-case text) to record.
    QHash<QString, MediaIndexRecord> records;
    // Content checksum to the key of the attachment new imports of that content reuse.
    QHash<QString, QString> checksumIndex;

    friend bool operator==(const MediaIndexFile &, const MediaIndexFile &) = default;
};

// The JSON document: {"records": {key: {"attachment", "owners", "orphanedAt"?}}, "checksumIndex":
// {checksum: key}}, compact; "orphanedAt" is a number of seconds since 2001-01-01 00:00:00 UTC.
// Reading fails with DecodingError on malformed text or a missing or mistyped member; other
// members are ignored and duplicate owners collapse. Writing fails with EncodingError.
[[nodiscard]] QByteArray encodeMediaIndexDocument(const MediaIndexFile &index);
[[nodiscard]] MediaIndexFile decodeMediaIndexDocument(QByteArrayView document);

} // namespace tavrel
