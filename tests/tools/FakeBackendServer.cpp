// A dev and test tool, never shipped nor started by the application: the tests' backend
// (FakeBackend with its sync service) as a program of its own on 127.0.0.1, for running the real
// application against it by hand. It holds one account ("learner@example.com") whose library another
// device has filled: decks of basic cards, each card with its note, and reviews of the first deck's
// first cards as that device's learning events. It prints its base address as the first line on stdout
// and serves until it is stopped.
//
// The provider's page of a browser sign-in is its own GET /authorize (the query of the authorize
// address the application opened): it signs the user in and redirects to the application's loopback
// listener, so a stand-in browser only has to follow redirects (tests/tools/fake-browser).
//
// With --edit-card-after SECONDS the other device edits the first deck's first card once, that long
// after start: its note takes a new question and answer and so the next revision, which a device
// that edited the same card meanwhile meets as a conflict. --delete-card-after SECONDS deletes the
// first deck's second card (and its note) so, which a device that edited it meets as a deletion.
//
//   tavrel_fake_backend_server [--port N] [--decks N] [--cards-per-deck N] [--reviews N]
//                              [--edit-card-after SECONDS] [--delete-card-after SECONDS] [--quiet]

#include "FakeBackend.h"
#include "FakeSyncBackend.h"

#include "CardContent/CardContentDocument.h"
#include "CardContent/LegacyCardBlocks.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "LearningHistory/LearningEventFold.h"
#include "Library/LibraryEntities.h"
#include "Library/SchedulerDescriptor.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncJSON.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

struct Subject {
    const char *title;
    const char *symbol;
    DeckAccent accent;
};

// Symbols from the deck editor's own choices, so every tile draws its glyph.
constexpr std::array subjects{
    Subject{"Spanish Vocabulary", "character.book.closed.fill", DeckAccent::orange},
    Subject{"French Verbs", "textformat", DeckAccent::blue},
    Subject{"German Articles", "doc.text.fill", DeckAccent::yellow},
    Subject{"Japanese Kana", "rectangle.stack.fill", DeckAccent::red},
    Subject{"Organic Chemistry", "atom", DeckAccent::green},
    Subject{"Cell Biology", "leaf.fill", DeckAccent::green},
    Subject{"World Capitals", "globe.americas.fill", DeckAccent::aqua},
    Subject{"US History", "square.stack.3d.up.fill", DeckAccent::purple},
    Subject{"Anatomy", "heart.fill", DeckAccent::pink},
    Subject{"Pharmacology", "testtube.2", DeckAccent::red},
    Subject{"Linear Algebra", "function", DeckAccent::blue},
    Subject{"Statistics", "chart.bar.fill", DeckAccent::purple},
    Subject{"Physics Formulas", "flask.fill", DeckAccent::yellow},
    Subject{"Music Theory", "music.note", DeckAccent::pink},
    Subject{"Art History", "paintpalette.fill", DeckAccent::orange},
    Subject{"Computer Networks", "number", DeckAccent::aqua},
    Subject{"Algorithms", "chart.pie.fill", DeckAccent::blue},
    Subject{"Economics", "heart.text.square.fill", DeckAccent::green},
    Subject{"Philosophy", "brain.head.profile", DeckAccent::purple},
    Subject{"Astronomy", "star.fill", DeckAccent::aqua},
};

QJsonValue wireValue(const JSONValue &payload)
{
    const std::string text = SyncJSON::encoder().encode(payload);
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// The decks, their notes and their cards as another device would have pushed them: each deck first,
// then each note and card under it, positioned in order. Answers the first deck's cards.
std::vector<Flashcard> seedLibrary(FakeSyncBackend &sync, int deckCount, int cardsPerDeck)
{
    std::vector<Flashcard> firstDeckCards;
    for (int d = 0; d < deckCount; ++d) {
        const Subject &subject = subjects[static_cast<std::size_t>(d) % subjects.size()];
        QString title = QString::fromUtf8(subject.title);
        if (d >= static_cast<int>(subjects.size()))
            title += QStringLiteral(" %1").arg(d / static_cast<int>(subjects.size()) + 1);
        const Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, title, QStringLiteral("Synced from another device"),
                                     QString::fromUtf8(subject.symbol), subject.accent, SchedulerDescriptor::sm2v1(),
                                     std::nullopt, {});
        sync.putEntity(QStringLiteral("deck"), deck.id, wireValue(ContentSyncMapper::deckPayload(deck)), std::nullopt,
                       QString::number(d));
        for (int c = 0; c < cardsPerDeck; ++c) {
            const CardContentDocument document = CardContentDocument::fromLegacySides(
                CardSide::withText(QStringLiteral("%1: question %2").arg(title).arg(c + 1)),
                CardSide::withText(QStringLiteral("Answer %1").arg(c + 1)));
            // The card's payload names no memory unit: every device takes the card's own id.
            const Flashcard card = Flashcard::make(QUuid::createUuid(), deck.id, QUuid::createUuid(), 0, CardDirection::forward,
                                                   {}, std::nullopt, CardType::basic, document);
            sync.putEntity(QStringLiteral("note"), card.noteID, wireValue(ContentSyncMapper::notePayloadForCard(card)), deck.id);
            sync.putEntity(QStringLiteral("card"), card.id, wireValue(ContentSyncMapper::cardPayload(card)), deck.id,
                           QString::number(c));
            if (d == 0)
                firstDeckCards.push_back(card);
        }
    }
    return firstDeckCards;
}

// The other device's edit of a card: new texts on both sides of its note, pushed as that device would.
void editCardElsewhere(FakeSyncBackend &sync, Flashcard card)
{
    const std::optional<FakeSyncEntity> held = sync.entity(QStringLiteral("note"), card.noteID);
    card.document = CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Edited on the other device")),
                                                         CardSide::withText(QStringLiteral("The other device's answer")));
    const FakeSyncEntity &edited =
        sync.putEntity(QStringLiteral("note"), card.noteID, wireValue(ContentSyncMapper::notePayloadForCard(card)), card.deckId);
    QTextStream(stderr) << "edited card " << card.id.toString(QUuid::WithoutBraces) << " (note revision "
                        << (held ? held->revision : 0) << " -> " << edited.revision << ')' << Qt::endl;
}

// One review of each unit by the other device, rated good (every fifth one again), an hour apart
// yesterday; the receiving device folds its own states from them.
void seedReviews(FakeSyncBackend &sync, const std::vector<Flashcard> &cards, int count)
{
    const QUuid installation = QUuid::createUuid();
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1).addSecs(-12 * 3600);
    const SchedulerState initial = LearningEventFold::initialState(SchedulerAlgorithmID::sm2, 1);
    for (int r = 0; r < count && r < static_cast<int>(cards.size()); ++r) {
        ReviewEventPayloadV2 payload;
        payload.rating = r % 5 == 4 ? ReviewRating::again : ReviewRating::good;
        payload.previousState = initial;
        payload.resultingState = initial;
        LearningEventEnvelope event;
        event.clientMutationID = QUuid::createUuid();
        event.eventID = QUuid::createUuid();
        event.kind = LearningEventKind::reviewEvent;
        event.schemaVersion = 2;
        event.subject = LearningEventSubject::memoryUnit(cards[static_cast<std::size_t>(r)].memoryUnitID);
        event.occurredAt = start.addSecs(qint64{r} * 60);
        event.deviceInstallationID = installation;
        event.deviceSeq = r + 1;
        event.eventClock = {event.occurredAt.toMSecsSinceEpoch(), 0};
        event.activityLocalDate = event.occurredAt.date().toString(Qt::ISODate);
        event.timezoneName = QStringLiteral("UTC");
        event.payload = payload;
        const QJsonDocument wire = QJsonDocument::fromJson(QByteArray::fromStdString(event.toJSON().dump()));
        sync.putEntity(QStringLiteral("reviewEvent"), event.eventID, wire.object());
    }
}

// The provider's page: signs in the flow the address names and sends the browser back to its
// loopback listener.
FakeBackend::Endpoints providerPage(FakeBackend &backend)
{
    return [&backend](const FakeRequest &request) -> std::optional<FakeReply> {
        if (request.method != "GET" || request.path != QLatin1String("/authorize"))
            return std::nullopt;
        const QUuid flowID = QUuid::fromString(request.query.queryItemValue(QStringLiteral("flow")));
        const std::optional<QUrl> callback =
            flowID.isNull() ? std::nullopt : backend.providerRedirect(flowID, FakeBrowserOutcome::signIn);
        if (!callback)
            return FakeReply::error(404, QStringLiteral("flow_not_found"), QStringLiteral("No such sign-in flow"));
        return FakeReply::redirect(302, callback->toString(QUrl::FullyEncoded));
    };
}

// The other device's deletion of a card with its note.
void deleteCardElsewhere(FakeSyncBackend &sync, const Flashcard &card)
{
    sync.deleteEntity(QStringLiteral("card"), card.id);
    sync.deleteEntity(QStringLiteral("note"), card.noteID);
    QTextStream(stderr) << "deleted card " << card.id.toString(QUuid::WithoutBraces) << Qt::endl;
}

// A whole number of seconds at least 0 for a timer option; -1 when the option is absent, nullopt
// when it is not such a number.
std::optional<int> delaySeconds(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    if (!parser.isSet(option))
        return -1;
    bool read = false;
    const int seconds = parser.value(option).toInt(&read);
    return read && seconds >= 0 ? std::optional<int>(seconds) : std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrel_fake_backend_server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The tests' fake backend with a synced library, on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption decksOption(QStringLiteral("decks"), QStringLiteral("Decks in the library."),
                                         QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption cardsOption(QStringLiteral("cards-per-deck"), QStringLiteral("Cards in each deck."),
                                         QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption reviewsOption(QStringLiteral("reviews"), QStringLiteral("Reviews of the first deck's cards."),
                                           QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption editOption(QStringLiteral("edit-card-after"),
                                        QStringLiteral("Edit the first deck's first card as the other device after SECONDS."),
                                        QStringLiteral("SECONDS"));
    const QCommandLineOption deleteOption(QStringLiteral("delete-card-after"),
                                          QStringLiteral("Delete the first deck's second card as the other device after SECONDS."),
                                          QStringLiteral("SECONDS"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Log no requests on stderr."));
    parser.addOptions({portOption, decksOption, cardsOption, reviewsOption, editOption, deleteOption, quietOption});
    parser.process(application);

    bool portRead = false;
    bool decksRead = false;
    bool cardsRead = false;
    bool reviewsRead = false;
    const uint port = parser.value(portOption).toUInt(&portRead);
    const int decks = parser.value(decksOption).toInt(&decksRead);
    const int cardsPerDeck = parser.value(cardsOption).toInt(&cardsRead);
    const int reviews = parser.value(reviewsOption).toInt(&reviewsRead);
    const std::optional<int> editAfter = delaySeconds(parser, editOption);
    const std::optional<int> deleteAfter = delaySeconds(parser, deleteOption);
    if (!portRead || port > 65535 || !decksRead || decks < 0 || !cardsRead || cardsPerDeck < 0 || !reviewsRead ||
        reviews < 0 || !editAfter || !deleteAfter) {
        std::fputs("tavrel_fake_backend_server: --port, --decks, --cards-per-deck, --reviews, --edit-card-after and "
                   "--delete-card-after take whole numbers\n",
                   stderr);
        return 2;
    }

    FakeBackend::Options options;
    options.port = static_cast<quint16>(port);
    FakeBackend backend(options);
    if (!backend.isListening()) {
        std::fprintf(stderr, "tavrel_fake_backend_server: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // Asked first, so it sees every request; it answers none.
    if (!parser.isSet(quietOption)) {
        backend.addEndpoints([](const FakeRequest &request) -> std::optional<FakeReply> {
            QTextStream(stderr) << request.method << ' ' << request.target << Qt::endl;
            return std::nullopt;
        });
    }
    backend.addEndpoints(providerPage(backend));
    FakeSyncBackend sync(backend);
    const std::vector<Flashcard> firstDeckCards = seedLibrary(sync, decks, cardsPerDeck);
    seedReviews(sync, firstDeckCards, reviews);
    if (*editAfter >= 0 && !firstDeckCards.empty()) {
        QTimer::singleShot(std::chrono::seconds(*editAfter), &application,
                           [&sync, card = firstDeckCards.front()] { editCardElsewhere(sync, card); });
    }
    if (*deleteAfter >= 0 && firstDeckCards.size() >= 2) {
        QTimer::singleShot(std::chrono::seconds(*deleteAfter), &application,
                           [&sync, card = firstDeckCards[1]] { deleteCardElsewhere(sync, card); });
    }

    QTextStream(stdout) << backend.baseURL().toString() << Qt::endl;
    QTextStream(stderr) << "holding " << decks << " decks and " << decks * cardsPerDeck << " cards and " << std::min(reviews, decks > 0 ? cardsPerDeck : 0) << " reviews for "
                        << FakeBackend::firstUserID << Qt::endl;
    return QCoreApplication::exec();
}
