/*
 * Turns sign-in records into JSON request bodies and JSON answers back into records. Both
 * directions follow the record's own codingFields table: the encoder walks it to write the keys,
 * and the field coder reads by it, coming back to decodeJSON here for the instants. The public
 * functions are thin wrappers over two templates, except that a browser flow is first read into a
 * private record so that its address can be checked. Nothing is kept between calls, and failures
 * leave as exceptions.
 */
#include "Accounts/AuthWireRecords.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/JSONCoding.h"
#include "Foundation/Rfc3339.h"
#include "Foundation/Uuid.h"

#include <nlohmann/json.hpp>

namespace tavrel {

// Found by the field coder for the instants of the token answer. Stricter than the stored forms'
// reader: "T" between date and time and a zone are required, as RFC 3339 has them.
void decodeJSON(const nlohmann::json &json, std::string_view path, AuthInstant &instant)
{
    const QString text = json::stringValue(json, path);
    // Index 10 is the place right after a ten-character date: in "2024-05-01T10:00:00Z" it holds
    // "T", so the text goes on to the parser, while a space there is refused. The size test comes
    // first because a bare "2024-05-01" has no character at that index.
    const bool hasT = text.size() > 10 && (text[10] == QLatin1Char('T') || text[10] == QLatin1Char('t'));
    const std::optional<QDateTime> parsed = hasT ? parseRfc3339(text) : std::nullopt;
    if (!parsed)
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                            "Invalid RFC3339 date: " + text.toStdString());
    instant.value = *parsed;
}

namespace {

template <typename V>
nlohmann::ordered_json orderedAuthValue(const V &value)
{
    // The port has its own branch so that it stays a JSON number; a type that is neither text nor
    // port goes through rawValue and is written as text, as the provider is.
    if constexpr (std::is_same_v<V, QString>)
        return value.toStdString();
    else if constexpr (std::is_same_v<V, std::uint16_t>)
        return value;
    else
        return rawValue(value).toStdString();
}

// Walks the record's key table, so the request is written in the order the table gives.
template <typename Record>
QByteArray encodeOrderedAuthRecord(const Record &record)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // The comma fold runs left to right and ordered_json keeps keys as inserted; plain
    // nlohmann::json would sort them.
    std::apply(
        [&](const auto &...field) {
            (
                [&] {
                    const auto &value = record.*(field.member);
                    using V = std::remove_cvref_t<decltype(value)>;
                    if constexpr (fieldcoding::isOptional<V>) {
                        if (value) {
                            requireEncodableText(*value, field.key);
                            object[field.key] = orderedAuthValue(*value);
                        }
                    } else {
                        if constexpr (std::is_same_v<V, QString>)
                            requireEncodableText(value, field.key);
                        object[field.key] = orderedAuthValue(value);
                    }
                }(),
                ...);
        },
        Record::codingFields);
    return QByteArray::fromStdString(object.dump());
}

template <typename Record>
Record decodeAuthAnswer(const QByteArray &body, std::string_view path)
{
    // An empty or malformed body throws the parser's own exception here, before the field coder
    // runs.
    const nlohmann::json tree = nlohmann::json::parse(body.begin(), body.end());
    return fieldcoding::decodeFields<Record>(tree, path);
}

struct BrowserSignInFlowDTO {
    QUuid flowId;
    QString authorizeURL;

    using S = BrowserSignInFlowDTO;
    static constexpr std::tuple codingFields{CodingField{"flowId", &S::flowId},
                                             CodingField{"authorizeURL", &S::authorizeURL}};
};

} // namespace

Account accountFromUser(const UserDTO &user)
{
    return Account{user.id, user.email};
}

AuthSession TokenResponseDTO::session() const
{
    // Filled by position: swapping the access and refresh pairs would still compile, since their
    // types match.
    AuthTokens tokens{accessToken, accessTokenExpiresAt.value, refreshToken, refreshTokenExpiresAt.value, user.id};
    return AuthSession(std::move(tokens), accountFromUser(user));
}

QByteArray encodeAuthRequest(const AppleSignInRequestDTO &record) { return encodeOrderedAuthRecord(record); }
QByteArray encodeAuthRequest(const GoogleSignInRequestDTO &record) { return encodeOrderedAuthRecord(record); }
QByteArray encodeAuthRequest(const RefreshRequestDTO &record) { return encodeOrderedAuthRecord(record); }
QByteArray encodeAuthRequest(const BrowserSignInRequestDTO &record) { return encodeOrderedAuthRecord(record); }
QByteArray encodeAuthRequest(const BrowserSignInExchangeDTO &record) { return encodeOrderedAuthRecord(record); }

TokenResponseDTO decodeTokenResponse(const QByteArray &body)
{
    return decodeAuthAnswer<TokenResponseDTO>(body, "TokenResponseDTO");
}

MeResponseDTO decodeMeResponse(const QByteArray &body)
{
    return decodeAuthAnswer<MeResponseDTO>(body, "MeResponseDTO");
}

ErrorBodyDTO decodeErrorBody(const QByteArray &body)
{
    return decodeAuthAnswer<ErrorBodyDTO>(body, "ErrorBodyDTO");
}

BrowserSignInFlow decodeBrowserSignInFlow(const QByteArray &body)
{
    const BrowserSignInFlowDTO read = decodeAuthAnswer<BrowserSignInFlowDTO>(body, "BrowserSignInFlow");
    // Strict parsing refuses text that the default tolerant mode would repair, such as a stray
    // space in the path.
    const QUrl address(read.authorizeURL, QUrl::StrictMode);
    if (!address.isValid() || read.authorizeURL.isEmpty())
        throw DecodingError(DecodingError::Kind::dataCorrupted, "authorizeURL", "Invalid URL string.");
    return BrowserSignInFlow{read.flowId, address};
}

} // namespace tavrel
