// The import context: assets de-duplicated by content, attachment ids per card, and the simple
// sides and attachment lists it derives from a card's blocks.

#include "Foundation/Uuid.h"
#include "Interchange/InterchangeImportContext.h"

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// Gives the block a fresh id on each call, so only the attachment id links it to what a context
// has handed out.
CardBlock contextImageBlock(const QUuid &attachment)
{
    return CardBlock{QUuid::createUuid(), BlockKind::image(ImageBlock{attachment, {}, {}, BlockAlignment::center, {}})};
}

} // namespace

TEST(InterchangeImportContext, HandsOutOneAttachmentPerImageAndCard)
{
    // Eight signature bytes and one more, nine in all. Two names share these bytes, so that
    // de-duplication has to look at the content and not at the name.
    const QByteArray png("\x89PNG\r\n\x1A\nx", 9);
    const InterchangeMediaMap media{{QStringLiteral("a.png"), png}, {QStringLiteral("copy.png"), png},
                                    {QStringLiteral("other.gif"), QByteArray("GIF89a")}};
    InterchangeImportContext context;
    // A name that is not in the media map yields no id and leaves no trace: neither an asset nor
    // an attachment entry is created for it.
    EXPECT_EQ(context.attachmentID(QStringLiteral("missing.png"), media), std::nullopt);
    EXPECT_TRUE(context.assets.isEmpty());
    EXPECT_TRUE(context.attachmentIDByAsset.isEmpty());

    const std::optional<QUuid> first = context.attachmentID(QStringLiteral("a.png"), media);
    ASSERT_TRUE(first);
    EXPECT_EQ(context.attachmentID(QStringLiteral("a.png"), media), first);
    EXPECT_EQ(context.attachmentID(QStringLiteral("copy.png"), media), first) << "identical bytes, one attachment";
    const std::optional<QUuid> gif = context.attachmentID(QStringLiteral("other.gif"), media);
    ASSERT_TRUE(gif);
    // Three names but two distinct contents, hence two assets.
    EXPECT_EQ(context.assets.size(), 2);

    const QList<InterchangeAttachment> attachments = context.attachments();
    ASSERT_EQ(attachments.size(), 2);
    // The ids are random, so the list is ordered by their upper-case text and not by the order in
    // which the images were met.
    EXPECT_LT(uuidUpperText(attachments[0].attachmentID), uuidUpperText(attachments[1].attachmentID));

    // The second image carries an id this context never issued. contentBlocks leaves it out, so
    // four blocks go in and three come out.
    const QList<CardBlock> side{
        CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain(QStringLiteral("t")))},
        contextImageBlock(*first), contextImageBlock(QUuid::createUuid()),
        CardBlock{QUuid::createUuid(), BlockKind::formula(FormulaBlock{QStringLiteral("x"), BlockAlignment::center, {}})}};
    const QString pngAsset = context.assetIDByAttachment.value(*first);
    EXPECT_EQ(context.contentBlocks(side),
              (QList<InterchangeContentBlock>{InterchangeContentBlock::text(QStringLiteral("t")), InterchangeContentBlock::image(pngAsset),
                                              InterchangeContentBlock::formula(QStringLiteral("x"))}));

    // The next card: the same image gets a new attachment id and stays one asset.
    context.startCard();
    // startCard forgets the attachments of the finished card but keeps the assets, which belong to
    // the whole import.
    EXPECT_TRUE(context.attachments().isEmpty());
    const std::optional<QUuid> again = context.attachmentID(QStringLiteral("a.png"), media);
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
    EXPECT_EQ(context.assets.size(), 2);
    EXPECT_EQ(context.assetIDByAttachment.value(*again), pngAsset);
    // Of the four blocks only the text and the formula remain, because the first image's id no
    // longer resolves after startCard.
    EXPECT_EQ(context.contentBlocks(side).size(), 2) << "an image of the earlier card is left out";
    EXPECT_TRUE(context.warnings.isEmpty());
}

namespace {

// Counts the calls and passes them on to the real hasher, so asset ids stay true digests. The
// counter is mutable because sha256Hex is const.
class CountingContextHasher final : public Sha256Hashing {
public:
    QString sha256Hex(const QByteArray &data) const override
    {
        ++calls;
        return m_real.sha256Hex(data);
    }
    mutable int calls = 0;

private:
    Sha256Hasher m_real;
};

} // namespace

TEST(InterchangeImportContext, HashesEachMediaNameOncePerImport)
{
    const InterchangeMediaMap media{{QStringLiteral("a.png"), QByteArray("\x89PNG\r\n\x1A\nx", 9)},
                                    {QStringLiteral("b.gif"), QByteArray("GIF89a")}};
    const auto hasher = std::make_shared<CountingContextHasher>();
    // The hasher is shared with the context, which lets the test read the counter while the import
    // goes on.
    InterchangeImportContext context(hasher);
    const std::optional<QUuid> first = context.attachmentID(QStringLiteral("a.png"), media);
    EXPECT_EQ(context.attachmentID(QStringLiteral("a.png"), media), first);
    context.startCard();
    const std::optional<QUuid> again = context.attachmentID(QStringLiteral("a.png"), media);
    ASSERT_TRUE(again);
    EXPECT_NE(again, first) << "the next card still gets its own attachment id";
    EXPECT_EQ(context.assetIDByAttachment.value(*again), hasher->sha256Hex(media.value(QStringLiteral("a.png"))));
    // The comparison above hashed through the same counter, so it has to start again from zero
    // here.
    hasher->calls = 0;
    EXPECT_TRUE(context.attachmentID(QStringLiteral("b.gif"), media));
    EXPECT_TRUE(context.attachmentID(QStringLiteral("a.png"), media));
    EXPECT_TRUE(context.attachmentID(QStringLiteral("b.gif"), media));
    // b.gif is hashed at its first request and not at its second; a.png was met on an earlier
    // card, so the remembered digest outlives startCard.
    EXPECT_EQ(hasher->calls, 1) << "only the name not met before is hashed";
    EXPECT_EQ(context.assets.size(), 2);
}
