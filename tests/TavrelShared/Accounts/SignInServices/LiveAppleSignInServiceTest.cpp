/*
 * Checks the raw nonces and the SHA-256 text that the Apple sign-in service produces. The service
 * can be built with a byte source, which lets a test feed chosen bytes, or none, and follow how
 * they become characters; without one it draws its own. No network or sign-in is involved.
 */
#include "Accounts/SignInServices/LiveAppleSignInService.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <deque>

namespace tavrel {
namespace {

// The class holds 10 digits, 52 letters and 3 signs, 65 characters in all, the number the alphabet
// test counts.
bool isNonceText(const QString &nonce)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9A-Za-z._-]{32}$"));
    return shape.match(nonce).hasMatch();
}

TEST(LiveAppleSignInService, NoncesAre32CharactersOfTheAlphabetAndUseAllOfIt)
{
    const LiveAppleSignInService service;
    QSet<QChar> seen;
    QSet<QString> nonces;
    // 300 nonces give 9600 characters, so the chance that a fair draw misses one of the 65 is
    // negligible. A character left out by the mapping shows up as a smaller count.
    for (int i = 0; i < 300; ++i) {
        const QString nonce = service.makeRawNonce();
        ASSERT_TRUE(isNonceText(nonce)) << nonce.toStdString();
        nonces.insert(nonce);
        for (QChar c : nonce)
            seen.insert(c);
    }
    EXPECT_EQ(nonces.size(), 300);
    EXPECT_EQ(seen.size(), 65);
    EXPECT_TRUE(seen.contains(QLatin1Char('-')) && seen.contains(QLatin1Char('.')) && seen.contains(QLatin1Char('_')));
}

TEST(LiveAppleSignInService, BytesOf65OrMoreAreDrawnAgainNotFolded)
{
    // 65 and 200 would give "0" and "F" if folded by the remainder; they are skipped instead.
    std::deque<unsigned char> bytes = {65, 200, 0, 64, 10, 255, 63, 36};
    // Traced: 65, 200 and 255 are skipped; 0 gives "0", 64 "_", 10 "A", 63 "." and 36 "a". The
    // emptied queue then answers 1 for the other 27 characters, making 32.
    const LiveAppleSignInService service([&bytes]() -> std::optional<unsigned char> {
        if (bytes.empty())
            return static_cast<unsigned char>(1);
        const unsigned char next = bytes.front();
        bytes.pop_front();
        return next;
    });
    EXPECT_EQ(service.makeRawNonce(), QStringLiteral("0_A.a") + QString(27, QLatin1Char('1')));
}

TEST(LiveAppleSignInService, AFailingSecureGeneratorFallsBackToTheSystemSource)
{
    int asked = 0;
    const LiveAppleSignInService service([&asked]() -> std::optional<unsigned char> {
        ++asked;
        return std::nullopt;
    });
    const QString first = service.makeRawNonce();
    EXPECT_TRUE(isNonceText(first)) << first.toStdString();
    // The source is asked at least once per character, and a refusal must neither shorten the
    // nonce nor repeat it.
    EXPECT_GE(asked, 32);
    EXPECT_NE(service.makeRawNonce(), first);
}

TEST(LiveAppleSignInService, Sha256HexIsTheStandardDigestInLowerCase)
{
    const LiveAppleSignInService service;
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")},
        {QStringLiteral("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")},
        // UTF-8 bytes, not UTF-16 or Latin-1.
        {QStringLiteral("Grüße 日本"), QStringLiteral("e287371460dd879a1f93f2e58075174df1bfb9a8264dbd00baef3526a2155dd6")},
    };
    for (const auto &[text, digest] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(service.sha256Hex(text), digest);
    }
}

} // namespace
} // namespace tavrel
