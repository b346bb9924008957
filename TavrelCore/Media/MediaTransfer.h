#pragma once

// The stages of an attachment, and the values and interface through which media travel to and
// from the backend. The HTTP client implementing MediaSyncClient lives with the sync
// implementation; here is only the contract.

#include "Foundation/Cancellation.h"
#include "Foundation/Enumerations.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace tavrel {

// The identity of the data scope a sync cycle runs for; defined with the sync engine.
struct PersonalSyncScopeEpoch;

// Named stages of an attachment. No stored record carries it; its JSON form is the raw text
// (Foundation/TextEnumJson.h), and any other text fails to read.
enum class MediaLifecycleState { temporary, attachedToDraft, committed, orphanCandidate };

[[nodiscard]] QString rawValue(MediaLifecycleState state);
template <>
inline std::span<const MediaLifecycleState> allCases<MediaLifecycleState>()
{
    using S = MediaLifecycleState;
    static constexpr std::array values{S::temporary, S::attachedToDraft, S::committed, S::orphanCandidate};
    return values;
}

// What is announced to the backend before an upload.
struct MediaUploadDescriptor {
    QString contentType;
    std::int64_t byteSize = 0;
    // SHA-256 of the bytes, hexadecimal.
    QString checksum;

    friend bool operator==(const MediaUploadDescriptor &, const MediaUploadDescriptor &) = default;
};

// An asset fetched from the backend, with what the backend announced for it.
struct MediaDownload {
    QByteArray data;
    QString contentType;
    QString checksum;
    std::optional<QString> filename;

    friend bool operator==(const MediaDownload &, const MediaDownload &) = default;
};

// Moves media between this device and the backend. Failures are sync errors, account errors of
// the authenticated client, or a cancellation. Each transfer takes the token of the work it serves:
// once it is set nothing more is sent, a transfer under way is aborted, and the call fails with
// OperationCancelled. The forms without a token make a transfer nobody cancels.
class MediaSyncClient {
public:
    virtual ~MediaSyncClient() = default;

    // Uploads the bytes unless the backend already has them; answers the asset's key.
    [[nodiscard]] virtual QCoro::Task<QString> upload(QByteArray data, MediaUploadDescriptor descriptor,
                                                      CancellationToken cancellation) = 0;
    [[nodiscard]] virtual QCoro::Task<MediaDownload> download(QString assetID, CancellationToken cancellation) = 0;
    [[nodiscard]] QCoro::Task<QString> upload(QByteArray data, MediaUploadDescriptor descriptor)
    {
        return upload(std::move(data), std::move(descriptor), CancellationToken());
    }
    [[nodiscard]] QCoro::Task<MediaDownload> download(QString assetID)
    {
        return download(std::move(assetID), CancellationToken());
    }
    // A client bound to the credential session of the data scope that `epoch` identifies, or
    // nothing when that scope has none; a sync cycle transfers only through such a client, so a
    // sign-out or account switch during the cycle cannot send one account's media with another's
    // credentials.
    [[nodiscard]] virtual std::shared_ptr<MediaSyncClient> pinnedToSession(const PersonalSyncScopeEpoch &epoch) const = 0;
};

} // namespace tavrel
