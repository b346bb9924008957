#include "ViewModels/Library/ImportFileReading.h"

#include <QFile>
#include <QFileInfo>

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
    if (!file.open(QIODevice::ReadOnly))
        throw ImportFileUnreadable(ImportFileUnreadable::Reason::unreadable);
    // One byte over the limit tells a file that grew since it was measured.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        throw ImportFileUnreadable(ImportFileUnreadable::Reason::unreadable);
    if (bytes.size() > limit)
        throw ImportFileUnreadable(ImportFileUnreadable::Reason::tooLarge);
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
