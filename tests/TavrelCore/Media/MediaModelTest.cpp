/*
 * Pins down the value types of the media model: the text keys of owners, the JSON form of
 * attachments and lifecycle states, and equality of store errors. Most checks go out and back,
 * from value to text or JSON and back again, then feed in near misses that must be refused. The
 * tests share one fixed id, spelled in lower case at its definition, so upper-case output shows
 * that the writer chooses the case itself.
 */
#include "Foundation/TextEnumJson.h"
#include "Foundation/Uuid.h"
#include "Media/MediaAttachment.h"
#include "Media/MediaOwner.h"
#include "Media/MediaStoreError.h"
#include "Media/MediaTransfer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

const QUuid mediaModelID = QUuid::fromString(QStringLiteral("8d0c8d4e-3f77-4c2e-9f6a-0c1b2a3d4e5f"));

TEST(MediaOwner, KeysKindNamesAndTheirInverse)
{
    const QString upper = QStringLiteral("8D0C8D4E-3F77-4C2E-9F6A-0C1B2A3D4E5F");
    const std::pair<MediaOwner, const char *> cases[] = {
        {MediaOwner::draft(mediaModelID), "draft:"},
        {MediaOwner::card(mediaModelID), "card:"},
        {MediaOwner::studyNote(mediaModelID), "studyNote:"},
        {MediaOwner::studyNoteDraft(mediaModelID), "studyNoteDraft:"},
    };
    // Each kind is checked both ways, so a kind name changed on the writing side alone fails here.
    for (const auto &[owner, prefix] : cases) {
        SCOPED_TRACE(prefix);
        EXPECT_EQ(owner.key(), QString::fromLatin1(prefix) + upper);
        EXPECT_EQ(MediaOwner::fromKindName(owner.kindName(), owner.ownerID()), owner);
    }
    EXPECT_EQ(MediaOwner::uploadQueue().key(), "uploadQueue");
    EXPECT_EQ(MediaOwner::uploadQueue().ownerID(), std::nullopt);
    EXPECT_EQ(MediaOwner::fromKindName(QStringLiteral("uploadQueue"), std::nullopt), MediaOwner::uploadQueue());
    // The upload queue has no owner id, so a given one is dropped rather than refused. The other
    // kinds need an id, as the "card" case without one shows.
    EXPECT_EQ(MediaOwner::fromKindName(QStringLiteral("uploadQueue"), mediaModelID), MediaOwner::uploadQueue());
    // "note" is a second name read as a card. It is accepted on input only, since a card's key
    // starts with "card:".
    EXPECT_EQ(MediaOwner::fromKindName(QStringLiteral("note"), mediaModelID), MediaOwner::card(mediaModelID));
    EXPECT_EQ(MediaOwner::fromKindName(QStringLiteral("Card"), mediaModelID), std::nullopt);
    EXPECT_EQ(MediaOwner::fromKindName(QStringLiteral("card"), std::nullopt), std::nullopt);
    EXPECT_EQ(MediaOwner::fromKindName(std::nullopt, mediaModelID), std::nullopt);
    // A key built from lower-case text is another key.
    EXPECT_NE(MediaOwner::card(mediaModelID).key(), QStringLiteral("card:") + uuidLowerText(mediaModelID));
    // Both owners hold the same id, so the hashes can differ only if the kind goes into them.
    EXPECT_NE(qHash(MediaOwner::card(mediaModelID)), qHash(MediaOwner::draft(mediaModelID)));
}

TEST(MediaAttachment, JSONOmitsAbsentOptionalsAndReadsEitherCase)
{
    const MediaAttachment bare{mediaModelID, "photo.jpg", "image/jpeg", 1234, std::nullopt, std::nullopt,
                               QString(64, u'a'), std::nullopt};
    const nlohmann::json written = bare;
    EXPECT_FALSE(written.contains("width"));
    EXPECT_FALSE(written.contains("height"));
    EXPECT_FALSE(written.contains("remoteKey"));
    EXPECT_EQ(written.at("id"), "8D0C8D4E-3F77-4C2E-9F6A-0C1B2A3D4E5F");
    EXPECT_EQ(written.get<MediaAttachment>(), bare);

    nlohmann::json lower = written;
    lower["id"] = uuidLowerText(mediaModelID).toStdString();
    // An explicit null must read the same as a missing key, which leaves width without a value.
    lower["width"] = nullptr;
    EXPECT_EQ(lower.get<MediaAttachment>(), bare);

    MediaAttachment full = bare;
    full.width = 10;
    full.height = 20;
    full.remoteKey = "asset";
    EXPECT_EQ(nlohmann::json(full).get<MediaAttachment>(), full);

    // These five keys are required. Dropping one at a time from otherwise good JSON shows that
    // each is checked by itself.
    for (const char *key : {"id", "filename", "mimeType", "byteCount", "checksum"}) {
        SCOPED_TRACE(key);
        nlohmann::json missing = written;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<MediaAttachment>(), DecodingError);
    }
    // QUuid::fromString accepts text in braces, so this refusal has to come from a stricter check
    // in the decoder.
    nlohmann::json braced = written;
    braced["id"] = "{" + uuidUpperText(mediaModelID).toStdString() + "}";
    EXPECT_THROW((void)braced.get<MediaAttachment>(), DecodingError);
}

TEST(MediaLifecycleState, JSONIsTheCaseName)
{
    for (MediaLifecycleState state : allCases<MediaLifecycleState>())
        EXPECT_EQ(nlohmann::json(state).get<MediaLifecycleState>(), state);
    EXPECT_EQ(nlohmann::json(MediaLifecycleState::orphanCandidate), "orphanCandidate");
    // A name close to a real case must throw, not fall back to some default state.
    EXPECT_THROW((void)nlohmann::json("orphaned").get<MediaLifecycleState>(), DecodingError);
}

TEST(MediaStoreError, EqualityComparesTheIdentifierOfNotFoundOnly)
{
    EXPECT_EQ(MediaStoreError::notFound(mediaModelID), MediaStoreError::notFound(mediaModelID));
    EXPECT_NE(MediaStoreError::notFound(mediaModelID), MediaStoreError::notFound(QUuid::createUuid()));
    EXPECT_NE(MediaStoreError::emptyData(), MediaStoreError::unreadableImage());
    EXPECT_EQ(MediaStoreError::indexUnavailable(), MediaStoreError::indexUnavailable());
}

} // namespace
} // namespace tavrel
