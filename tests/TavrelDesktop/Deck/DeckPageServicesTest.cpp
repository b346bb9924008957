// The deck page's services: one reader host per slot for the run, none without a reader maker, and
// the image bytes the readers get.

#include "Deck/DeckPageServices.h"
#include "Editor/RichCardReaderHost.h"
#include "FakeCardReaderPage.h"
#include "ViewModels/Notes/DeckRelatedNotesViewModel.h"

#include <gtest/gtest.h>

using namespace tavrel;

TEST(DeckPageServices, EachSlotKeepsOneReaderAndNoMakerGivesNone)
{
    int made = 0;
    const QUuid stored = QUuid::createUuid();
    DeckPageServices::ImageData images = [stored](const QUuid &id) -> std::optional<QByteArray> {
        return id == stored ? std::optional<QByteArray>(QByteArrayLiteral("png")) : std::nullopt;
    };
    DeckPageServices services({}, images, [&made](DeckPageServices::ImageData imageData) {
        ++made;
        auto page = std::make_unique<testing_support::FakeCardReaderPage>(std::make_shared<testing_support::FakeCardReaderPageState>());
        return std::make_unique<RichCardReaderHost>(std::move(page), std::move(imageData));
    });
    ASSERT_TRUE(services.hasReaders());
    RichCardReaderHost *front = services.reader(QStringLiteral("paneFront"));
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(services.reader(QStringLiteral("paneFront")), front);
    EXPECT_NE(services.reader(QStringLiteral("previewQuestion")), front);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(front->parent(), &services);
    EXPECT_EQ(services.imageData(stored), QByteArrayLiteral("png"));
    EXPECT_FALSE(services.imageData(QUuid::createUuid()));
    // Without a related-notes maker the page has no notes.
    EXPECT_EQ(services.makeRelatedNotes(QUuid::createUuid()), nullptr);

    DeckPageServices plain({}, images);
    EXPECT_FALSE(plain.hasReaders());
    EXPECT_EQ(plain.reader(QStringLiteral("paneFront")), nullptr);
}
