/*
 * Keeps the sign-in tokens as one JSON item in the desktop keyring, or in a member of the store
 * when there is no keyring to use. load, save and clear share one shape: take the turn, settle the
 * backing, then either touch m_memoryTokens or run one QtKeychain job and sort its error. The
 * backing starts unknown and is settled by asking the session bus. It can still drop from keyring
 * to memory when a job finds no backend, and nothing here moves it back.
 */
#include "Accounts/KeychainTokenStore.h"

#include "Accounts/AuthLog.h"
#include "Foundation/CodingField.h"
#include "Foundation/FieldCoding.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <cmath>
#include <memory>

namespace tavrel {

namespace {

const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");

// The item's JSON form: the instants as seconds since 1970 with their milliseconds as a fraction.
struct StoredTokensRecord {
    QString accessToken;
    double accessTokenExpiresAt = 0;
    QString refreshToken;
    double refreshTokenExpiresAt = 0;
    std::optional<QString> accountID;

    // The quoted names are the keys of the stored JSON, so changing one changes the format of
    // items that are already in a keyring.
    static constexpr std::tuple codingFields{
        CodingField{"accessToken", &StoredTokensRecord::accessToken},
        CodingField{"accessTokenExpiresAt", &StoredTokensRecord::accessTokenExpiresAt},
        CodingField{"refreshToken", &StoredTokensRecord::refreshToken},
        CodingField{"refreshTokenExpiresAt", &StoredTokensRecord::refreshTokenExpiresAt},
        CodingField{"accountID", &StoredTokensRecord::accountID},
    };
};

// An instant of 1700000000250 ms is stored as 1700000000.25.
double storedSeconds(const QDateTime &instant)
{
    return static_cast<double>(instant.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime storedInstant(double seconds)
{
    // Rounds instead of truncating, because a fraction in binary can land just under the whole
    // millisecond: a product of 1000.9999 must give 1001, not 1000. The result is in UTC.
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

// libdbus starts a bus of its own (forking a launcher) when asked for a session bus that nothing
// announces: without an address or the user's bus socket there is no bus to ask.
bool sessionBusAnnounced()
{
    // A variable that is set but empty counts as no address.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The empty check comes first because QDir reads an empty path as the current directory, where
    // a file named "bus" would mean nothing. With /run/user/1000 the path tested is
    // /run/user/1000/bus.
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

// An error reply becomes nothing, which findBacking counts as "not available" instead of failing
// the operation.
QCoro::Task<std::optional<QDBusMessage>> askBus(QDBusConnectionInterface &bus, const QString &method,
                                                const QList<QVariant> &arguments)
{
    QDBusPendingCallWatcher watcher(bus.asyncCallWithArgumentList(method, arguments));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    if (watcher.isError())
        co_return std::nullopt;
    co_return watcher.reply();
}

// Runs one keyring job to its end; the job goes with the call.
QCoro::Task<void> finishJob(QKeychain::Job &job)
{
    // The job is a local of the calling coroutine, so QtKeychain must not delete it as well.
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // a clear-text file is never a keyring
    bool finished = false;
    // Connected before start, so that a job finishing inside start is noticed. The wait below is
    // then skipped, since its signal would already have passed.
    QObject::connect(&job, &QKeychain::Job::finished, &job, [&finished] { finished = true; });
    job.start();
    if (!finished)
        co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

QString KeychainTokenStore::defaultService()
{
    return QStringLiteral("vaz.ozevuzudu.auth");
}

QString KeychainTokenStore::directAccount()
{
    return QStringLiteral("session.tokens.direct.v1");
}

KeychainTokenStore::KeychainTokenStore(QString service, QString account)
    : m_service(std::move(service))
    , m_account(std::move(account))
{
}

QByteArray KeychainTokenStore::encodeRecord(const AuthTokens &tokens)
{
    // The values follow the member order of StoredTokensRecord. The two tokens share a type, as do
    // the two instants, so a swap would still compile.
    const StoredTokensRecord record{tokens.accessToken, storedSeconds(tokens.accessTokenExpiresAt),
                                    tokens.refreshToken, storedSeconds(tokens.refreshTokenExpiresAt),
                                    tokens.accountID};
    return QByteArray::fromStdString(fieldcoding::encodeFields(record).dump());
}

std::optional<AuthTokens> KeychainTokenStore::decodeRecord(const QByteArray &bytes)
{
    // The last argument turns parse exceptions off: text that is not JSON gives a discarded value,
    // tested next.
    const nlohmann::json json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    // Well-formed JSON can still have the wrong shape. Both kinds of exception end as nothing, so
    // load treats such an item as no session.
    try {
        const auto record = fieldcoding::decodeFields<StoredTokensRecord>(json, "StoredTokensRecord");
        return AuthTokens{record.accessToken, storedInstant(record.accessTokenExpiresAt), record.refreshToken,
                          storedInstant(record.refreshTokenExpiresAt), record.accountID};
    } catch (const DecodingError &) {
        return std::nullopt;
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

void KeychainTokenStore::keepInMemoryFromNowOn()
{
    // Tested before the assignment, so the warning is logged on the change to memory and not again
    // on later calls.
    if (m_backing != Backing::memory)
        qCWarning(authLog, "No keyring on this device: the session tokens are kept in memory until Tavrel closes");
    m_backing = Backing::memory;
}

QCoro::Task<void> KeychainTokenStore::findBacking()
{
    // Settled by an earlier operation, so the bus is not asked again.
    if (m_backing != Backing::unknown)
        co_return;
    // Has to come before sessionBus(), which is the call that could start a bus.
    if (!sessionBusAnnounced()) {
        keepInMemoryFromNowOn();
        co_return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names) {
        keepInMemoryFromNowOn();
        co_return;
    }
    // The method names are made before each await: GCC 12 cannot keep a literal's array in a frame.
    const QString nameHasOwner = QStringLiteral("NameHasOwner");
    const QString listActivatable = QStringLiteral("ListActivatableNames");
    const QList<QVariant> ownerArguments{secretServiceName};
    bool available = false;
    if (std::optional<QDBusMessage> owned = co_await askBus(*names, nameHasOwner, ownerArguments))
        available = !owned->arguments().isEmpty() && owned->arguments().constFirst().toBool();
    if (!available) {
        // A keyring the bus starts on demand is as good as a running one.
        if (std::optional<QDBusMessage> activatable = co_await askBus(*names, listActivatable, {}))
            available = !activatable->arguments().isEmpty() &&
                activatable->arguments().constFirst().toStringList().contains(secretServiceName);
    }
    if (m_backing != Backing::unknown)
        co_return; // another operation found it meanwhile
    if (available)
        m_backing = Backing::keyring;
    else
        keepInMemoryFromNowOn();
}

QCoro::Task<std::optional<AuthTokens>> KeychainTokenStore::load()
{
    // Held as a local until the coroutine ends, by return or by exception, so the next operation
    // cannot start between the steps of this one.
    AsyncTurn::Held turn = co_await m_turn.take();
    co_await findBacking();
    // Copies: QCoro moves from an lvalue handed to co_return, which would empty the memory.
    std::optional<AuthTokens> inMemory = m_memoryTokens;
    if (m_backing == Backing::memory)
        co_return inMemory;
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(m_account);
    co_await finishJob(job);
    switch (job.error()) {
    case QKeychain::NoError:
        co_return decodeRecord(job.binaryData());
    case QKeychain::NoBackendAvailable:
        // The bus knew the service but QtKeychain found no backend. From here on the store works
        // from memory, which is what this call answers with too.
        keepInMemoryFromNowOn();
        co_return inMemory;
    default:
        // No item, a locked collection, any other refusal: no session to restore.
        co_return std::nullopt;
    }
}

QCoro::Task<void> KeychainTokenStore::save(AuthTokens tokens)
{
    AsyncTurn::Held turn = co_await m_turn.take();
    co_await findBacking();
    if (m_backing == Backing::memory) {
        m_memoryTokens = std::move(tokens);
        co_return;
    }
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(m_account);
    // Encodes from the tokens without moving them, because the branch for a missing backend still
    // needs them whole.
    job.setBinaryData(encodeRecord(tokens));
    co_await finishJob(job);
    switch (job.error()) {
    case QKeychain::NoError:
        co_return;
    case QKeychain::NoBackendAvailable:
        keepInMemoryFromNowOn();
        m_memoryTokens = std::move(tokens);
        co_return;
    default:
        // The backing stays on keyring, so a later save tries the keyring again. The tokens are
        // not put into memory.
        throw KeychainError(job.error(), job.errorString());
    }
}

QCoro::Task<void> KeychainTokenStore::clear()
{
    AsyncTurn::Held turn = co_await m_turn.take();
    co_await findBacking();
    // Emptied before the keyring is asked, so memory holds no tokens even when the delete below is
    // refused.
    m_memoryTokens.reset();
    if (m_backing == Backing::memory)
        co_return;
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(m_account);
    co_await finishJob(job);
    switch (job.error()) {
    case QKeychain::NoError:
    // Nothing to delete is the state clear is after, so it counts as success.
    case QKeychain::EntryNotFound:
        co_return;
    case QKeychain::NoBackendAvailable:
        keepInMemoryFromNowOn();
        co_return;
    default:
        throw KeychainError(job.error(), job.errorString());
    }
}

} // namespace tavrel
