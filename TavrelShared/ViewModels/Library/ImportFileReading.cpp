#include "ViewModels/Library/ImportFileReading.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tavrel {

ImportFileUnreadable::ImportFileUnreadable(Reason reason)
    : Error(reason == Reason::tooLarge ? "the file is too large to import" : "the file could not be read")
    , m_reason(reason)
{
}

QByteArray readImportFile(const QString &path, std::int64_t limit)
{
    const QFileInfo info(path);
    if (info.exists() && info.size() > limit)
        throw ImportFileUnreadable(ImportFileUnreadable::Reason::tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw ImportFileUnreadable(ImportFileUnreadable::Reason::unreadable);
    // Room for the measured size and one byte more, which tells a file that grew since it was measured;
    // asking for the limit itself would allocate a gigabyte for every file. A file that reports less
    // than it holds grows the buffer step by step, never past the limit and that one byte.
    constexpr std::int64_t growthStep = std::int64_t{1} << 16;
    const std::int64_t ceiling = limit + 1;
    QByteArray bytes(std::min(std::max<std::int64_t>(file.size(), 0), limit) + 1, Qt::Uninitialized);
    std::int64_t filled = 0;
    while (filled < ceiling) {
        if (filled == bytes.size())
            bytes.resize(std::min(ceiling, filled + std::max(filled, growthStep)));
        const std::int64_t got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0 || file.error() != QFileDevice::NoError)
            throw ImportFileUnreadable(ImportFileUnreadable::Reason::unreadable);
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > limit)
        throw ImportFileUnreadable(ImportFileUnreadable::Reason::tooLarge);
    bytes.truncate(filled);
    if (bytes.capacity() - filled > growthStep)
        bytes.squeeze();
    return bytes;
}

ImportPreviewPreparer pinnedImportPreviewPreparer(PinnedScopeRunner &runner, PinnedImportParser parse)
{
    return [&runner, parse = std::move(parse)](QString path, CancellationToken cancellation) {
        std::function<ImportSession(PinnedScope &)> operation = [parse, path](PinnedScope &scope) {
            const QByteArray bytes = readImportFile(path);
            return parse(scope, bytes, QFileInfo(path).suffix());
        };
        return runner.performInPinnedScope<ImportSession>(std::move(cancellation), std::move(operation));
    };
}

} // namespace tavrel
