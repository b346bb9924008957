/*
 * Runs the media work of a library open in a fixed order: adopt image files, merge the earlier
 * index, then attach what stored cards and notes refer to. Merging first lets the last step look
 * references up in an index that already holds the imported records.
 */
#include "Media/MediaOpenStep.h"

#include "Foundation/DecodingError.h"
#include "Media/LocalImageStorage.h"
#include "Media/LocalMediaStore.h"

#include <QFile>

namespace tavrel {

namespace {

EarlierMediaIndexImport importEarlierMediaIndex(LocalMediaStore &store, const QString &path)
{
    using Outcome = EarlierMediaIndexImport::Outcome;
    QFile file(path);
    if (!file.exists())
        return {Outcome::absent, 0};
    if (!file.open(QIODevice::ReadOnly))
        return {Outcome::failed, 0};
    const QByteArray bytes = file.readAll();
    // readAll gives back whatever it got before an error, so this check keeps a partly read
    // document away from the decoder.
    if (file.error() != QFileDevice::NoError)
        return {Outcome::failed, 0};
    try {
        return {Outcome::imported, store.importLegacyIndex(decodeMediaIndexDocument(bytes))};
    } catch (const Error &) {
        return {Outcome::failed, 0};
    }
}

} // namespace

std::optional<EarlierMediaIndexImport> runMediaOpenStep(LocalMediaStore &store,
                                                        const std::optional<QString> &earlierIndexPath,
                                                        store::ModelContext &context)
{
    if (auto *folder = dynamic_cast<LocalImageStorage *>(&store.imageStorage()))
        (void)folder->adoptLegacyImages();
    std::optional<EarlierMediaIndexImport> imported;
    if (earlierIndexPath)
        imported = importEarlierMediaIndex(store, *earlierIndexPath);
    (void)store.attachReferencedMedia(context);
    return imported;
}

} // namespace tavrel
