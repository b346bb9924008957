#pragma once

// The JSON bodies of the account and sign-in endpoints. Requests are only written (in the order of
// their key tables; an absent optional value writes no key, never a null), answers only read (keys
// not listed are ignored; a missing required key, a wrong type or an instant that is not RFC 3339
// fails the reading). Used by BackendAuthAPI alone.

#include "Accounts/AuthModel.h"
#include "Foundation/CodingField.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace tavrel {

// An instant of a token answer: RFC 3339 text with "T" and a zone ("Z" or an offset), with or
// without fractional seconds; anything else fails with "Invalid RFC3339 date: " and the text.
struct AuthInstant {
    QDateTime value;
    friend bool operator==(const AuthInstant &, const AuthInstant &) = default;
};

struct AppleSignInRequestDTO {
    QString identityToken;
    std::optional<QString> nonce;
    std::optional<QString> authorizationCode;
    std::optional<QString> deviceInstallationId;

    using S = AppleSignInRequestDTO;
    static constexpr std::tuple codingFields{CodingField{"identityToken", &S::identityToken},
                                             CodingField{"nonce", &S::nonce},
                                             CodingField{"authorizationCode", &S::authorizationCode},
                                             CodingField{"deviceInstallationId", &S::deviceInstallationId}};
};

struct GoogleSignInRequestDTO {
    QString idToken;
    std::optional<QString> nonce;
    std::optional<QString> deviceInstallationId;

    using S = GoogleSignInRequestDTO;
    static constexpr std::tuple codingFields{CodingField{"idToken", &S::idToken}, CodingField{"nonce", &S::nonce},
                                             CodingField{"deviceInstallationId", &S::deviceInstallationId}};
};

struct RefreshRequestDTO {
    QString refreshToken;
    std::optional<QString> deviceInstallationId;

    using S = RefreshRequestDTO;
    static constexpr std::tuple codingFields{CodingField{"refreshToken", &S::refreshToken},
                                             CodingField{"deviceInstallationId", &S::deviceInstallationId}};
};

// The body that starts a browser sign-in flow; "intent" is "sign_in" for a sign-in.
struct BrowserSignInRequestDTO {
    BrowserSignInProvider provider = BrowserSignInProvider::apple;
    std::uint16_t redirectPort = 0;
    QString codeChallenge;
    QString deviceInstallationId;
    QString intent = QStringLiteral("sign_in");

    using S = BrowserSignInRequestDTO;
    static constexpr std::tuple codingFields{CodingField{"provider", &S::provider},
                                             CodingField{"redirectPort", &S::redirectPort},
                                             CodingField{"codeChallenge", &S::codeChallenge},
                                             CodingField{"deviceInstallationId", &S::deviceInstallationId},
                                             CodingField{"intent", &S::intent}};
};

// The body that trades a browser flow's code for a session; "flowId" in lower case.
struct BrowserSignInExchangeDTO {
    QString flowId;
    QString code;
    QString codeVerifier;
    QString deviceInstallationId;

    using S = BrowserSignInExchangeDTO;
    static constexpr std::tuple codingFields{CodingField{"flowId", &S::flowId}, CodingField{"code", &S::code},
                                             CodingField{"codeVerifier", &S::codeVerifier},
                                             CodingField{"deviceInstallationId", &S::deviceInstallationId}};
};

struct UserDTO {
    QString id;
    std::optional<QString> email; // missing or null: none

    using S = UserDTO;
    static constexpr std::tuple codingFields{CodingField{"id", &S::id}, CodingField{"email", &S::email}};
};

struct TokenResponseDTO {
    QString accessToken;
    QString tokenType; // required, never used
    AuthInstant accessTokenExpiresAt;
    QString refreshToken;
    AuthInstant refreshTokenExpiresAt;
    UserDTO user;

    using S = TokenResponseDTO;
    static constexpr std::tuple codingFields{CodingField{"accessToken", &S::accessToken},
                                             CodingField{"tokenType", &S::tokenType},
                                             CodingField{"accessTokenExpiresAt", &S::accessTokenExpiresAt},
                                             CodingField{"refreshToken", &S::refreshToken},
                                             CodingField{"refreshTokenExpiresAt", &S::refreshTokenExpiresAt},
                                             CodingField{"user", &S::user}};

    // Tokens with the user's identifier as their account, and the user as the account.
    [[nodiscard]] AuthSession session() const;
};

struct MeResponseDTO {
    UserDTO user;

    using S = MeResponseDTO;
    static constexpr std::tuple codingFields{CodingField{"user", &S::user}};
};

// {"error": {"code", "message"}}, all three keys required and both values text.
struct ErrorBodyDTO {
    struct Detail {
        QString code;
        QString message;

        using S = Detail;
        static constexpr std::tuple codingFields{CodingField{"code", &S::code}, CodingField{"message", &S::message}};
    };
    Detail error;

    using S = ErrorBodyDTO;
    static constexpr std::tuple codingFields{CodingField{"error", &S::error}};
};

// The answer that starts a browser flow: its identifier (UUID text in either case) and the page to
// open in the browser.
struct BrowserSignInFlow {
    QUuid flowId;
    QUrl authorizeURL;

    friend bool operator==(const BrowserSignInFlow &, const BrowserSignInFlow &) = default;
};

// The account of a user record.
[[nodiscard]] Account accountFromUser(const UserDTO &user);

// Compact JSON of a request record, its keys in the order of its key table.
[[nodiscard]] QByteArray encodeAuthRequest(const AppleSignInRequestDTO &record);
[[nodiscard]] QByteArray encodeAuthRequest(const GoogleSignInRequestDTO &record);
[[nodiscard]] QByteArray encodeAuthRequest(const RefreshRequestDTO &record);
[[nodiscard]] QByteArray encodeAuthRequest(const BrowserSignInRequestDTO &record);
[[nodiscard]] QByteArray encodeAuthRequest(const BrowserSignInExchangeDTO &record);

// An answer record read from a body; DecodingError (or the JSON parser's error) when it does not read.
[[nodiscard]] TokenResponseDTO decodeTokenResponse(const QByteArray &body);
[[nodiscard]] MeResponseDTO decodeMeResponse(const QByteArray &body);
[[nodiscard]] ErrorBodyDTO decodeErrorBody(const QByteArray &body);
[[nodiscard]] BrowserSignInFlow decodeBrowserSignInFlow(const QByteArray &body);

} // namespace tavrel
