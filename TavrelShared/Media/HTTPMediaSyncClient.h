#pragma once

// Media transfer over HTTP with the user's bearer token: an upload opens an upload session and PUTs
// the bytes (unless the backend already holds them); a download asks for a grant and fetches the
// bytes it names. Transfer URLs are taken only on the backend's own origin (scheme, host and
// effective port), so the token never travels elsewhere. Failures: SyncError (mediaUnavailable for a
// failed check, decoding for an unreadable answer or a refused URL, and the sync service's status
// table), AuthError, or a cancellation. No state, nothing written to disk.

#include "Accounts/AuthenticatedHTTPClient.h"
#include "Accounts/BackendConfiguration.h"
#include "Accounts/HTTPClient.h"
#include "Foundation/CodingField.h"
#include "Media/MediaTransfer.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace tavrel {

class HTTPMediaSyncClient final : public MediaSyncClient {
public:
    using Now = std::function<QDateTime()>;
    using SessionBinding = std::function<std::optional<CredentialSession>(const PersonalSyncScopeEpoch &)>;

    struct UploadSessionRequest {
        QString contentType;
        std::int64_t byteSize = 0;
        QString checksum; // 64 lower-case hexadecimal digits

        using S = UploadSessionRequest;
        static constexpr std::tuple codingFields{CodingField{"contentType", &S::contentType},
                                                 CodingField{"byteSize", &S::byteSize},
                                                 CodingField{"checksum", &S::checksum}};
    };
    struct UploadSessionResponse {
        QUuid assetID;
        std::optional<QString> uploadURL;
        bool alreadyUploaded = false;
        QDateTime expiresAt; // read, not used

        using S = UploadSessionResponse;
        static constexpr std::tuple codingFields{CodingField{"assetId", &S::assetID},
                                                 CodingField{"uploadUrl", &S::uploadURL},
                                                 CodingField{"alreadyUploaded", &S::alreadyUploaded},
                                                 CodingField{"expiresAt", &S::expiresAt}};
    };
    struct DownloadGrant {
        QUuid assetID;
        QString downloadURL;
        QString contentType;
        std::int64_t byteSize = 0;
        QString checksum;
        QDateTime expiresAt; // read, not used

        using S = DownloadGrant;
        static constexpr std::tuple codingFields{
            CodingField{"assetId", &S::assetID},         CodingField{"downloadUrl", &S::downloadURL},
            CodingField{"contentType", &S::contentType}, CodingField{"byteSize", &S::byteSize},
            CodingField{"checksum", &S::checksum},       CodingField{"expiresAt", &S::expiresAt}};
    };

    // With a binding the client transfers nothing until pinned (AuthError::signedOut); without one
    // it uses whatever session is current.
    HTTPMediaSyncClient(BackendConfiguration config, std::shared_ptr<HTTPClient> http,
                        std::shared_ptr<AuthenticatedHTTPClient> authed, Now now, SessionBinding sessionBinding = {},
                        std::optional<CredentialSession> session = std::nullopt);

    // The bytes must match the descriptor's size and checksum (any letter case) before anything is
    // sent ("media_size_mismatch", "media_checksum_mismatch"). Answers the asset key, upper case.
    using MediaSyncClient::download;
    using MediaSyncClient::upload;

    [[nodiscard]] QCoro::Task<QString> upload(QByteArray data, MediaUploadDescriptor descriptor,
                                              CancellationToken cancellation) override;
    // Reads no more than one byte past the grant's "byteSize"; a body of another size is
    // mediaUnavailable with the key as given. The checksum is the media store's to verify.
    [[nodiscard]] QCoro::Task<MediaDownload> download(QString assetID, CancellationToken cancellation) override;
    [[nodiscard]] std::shared_ptr<MediaSyncClient> pinnedToSession(const PersonalSyncScopeEpoch &epoch) const override;

    [[nodiscard]] const std::optional<CredentialSession> &session() const { return m_session; }

    // A transfer URL as the answer gives it, absolute or relative to the base address; none unless it
    // has the base address's origin.
    [[nodiscard]] static std::optional<QUrl> resolveTransferURL(const QString &text, const QUrl &baseURL);

    static constexpr std::chrono::milliseconds requestTimeout{60'000};

private:
    [[nodiscard]] QCoro::Task<QByteArray> exchange(HTTPRequest request, std::optional<QByteArray> contentType) const;

    BackendConfiguration m_config;
    std::shared_ptr<HTTPClient> m_http;
    std::shared_ptr<AuthenticatedHTTPClient> m_authed;
    Now m_now;
    SessionBinding m_sessionBinding;
    std::optional<CredentialSession> m_session;
};

} // namespace tavrel
