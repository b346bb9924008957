// A dev and test tool, never shipped nor started by the application: the tests' backend
// (FakeBackend with its sync service) as a program of its own on 127.0.0.1, for running the real
// application against it by hand. It holds one account ("learner@example.com") whose library another
// device has filled: decks of basic cards, each card with its note. It prints its base address as the
// first line on stdout and serves until it is stopped.
//
// The provider's page of a browser sign-in is its own GET /authorize (the query of the authorize
// address the application opened): it signs the user in and redirects to the application's loopback
// listener, so a stand-in browser only has to follow redirects (tests/tools/fake-browser).
//
//   tavrel_fake_backend_server [--port N] [--decks N] [--cards-per-deck N] [--quiet]

#include "FakeBackend.h"
#include "FakeSyncBackend.h"

#include "CardContent/CardContentDocument.h"
#include "CardContent/LegacyCardBlocks.h"
#include "Library/LibraryEntities.h"
#include "Library/SchedulerDescriptor.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncJSON.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextStream>
#include <QUrlQuery>

#include <array>
#include <cstdio>
#include <optional>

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
// then each note and card under it, positioned in order.
void seedLibrary(FakeSyncBackend &sync, int deckCount, int cardsPerDeck)
{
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
            const Flashcard card = Flashcard::make(QUuid::createUuid(), deck.id, QUuid::createUuid(), 0, CardDirection::forward,
                                                   {}, QUuid::createUuid(), CardType::basic, document);
            sync.putEntity(QStringLiteral("note"), card.noteID, wireValue(ContentSyncMapper::notePayloadForCard(card)), deck.id);
            sync.putEntity(QStringLiteral("card"), card.id, wireValue(ContentSyncMapper::cardPayload(card)), deck.id,
                           QString::number(c));
        }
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
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Log no requests on stderr."));
    parser.addOptions({portOption, decksOption, cardsOption, quietOption});
    parser.process(application);

    bool portRead = false;
    bool decksRead = false;
    bool cardsRead = false;
    const uint port = parser.value(portOption).toUInt(&portRead);
    const int decks = parser.value(decksOption).toInt(&decksRead);
    const int cardsPerDeck = parser.value(cardsOption).toInt(&cardsRead);
    if (!portRead || port > 65535 || !decksRead || decks < 0 || !cardsRead || cardsPerDeck < 0) {
        std::fputs("tavrel_fake_backend_server: --port, --decks and --cards-per-deck take whole numbers\n", stderr);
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
    seedLibrary(sync, decks, cardsPerDeck);

    QTextStream(stdout) << backend.baseURL().toString() << Qt::endl;
    QTextStream(stderr) << "holding " << decks << " decks and " << decks * cardsPerDeck << " cards for "
                        << FakeBackend::firstUserID << Qt::endl;
    return QCoreApplication::exec();
}
