#pragma once

// The account session and the sync status as the settings panel sees them, and their in-memory
// twins for tests (signed out, sync off).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class AccountSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application.")
    // "signedOut", "restoring" or "signedIn".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    // The signed-in account's e-mail address; empty when it has none or nobody is signed in.
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
    // True while a browser sign-in waits for the browser.
    Q_PROPERTY(bool isWaitingForBrowser READ isWaitingForBrowser NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // True when the device has no keyring: the session lasts only until Tavrel closes.
    Q_PROPERTY(bool keepsSessionForThisRunOnly READ keepsSessionForThisRunOnly NOTIFY changed)

public:
    using QObject::QObject;
    ~AccountSession() override;

    [[nodiscard]] virtual QString state() const = 0;
    [[nodiscard]] virtual QString email() const = 0;
    [[nodiscard]] virtual bool isBusy() const = 0;
    [[nodiscard]] virtual bool isWaitingForBrowser() const = 0;
    [[nodiscard]] virtual QString errorMessage() const = 0;
    [[nodiscard]] virtual bool keepsSessionForThisRunOnly() const = 0;

    // "apple" or "google"; ignored while busy or unless signed out.
    Q_INVOKABLE virtual void signInWithBrowser(const QString &provider) = 0;
    Q_INVOKABLE virtual void cancelBrowserSignIn() = 0;
    Q_INVOKABLE virtual void signOut() = 0;
    Q_INVOKABLE virtual void deleteAccount() = 0;

signals:
    void changed();
};

class SyncStatusSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application.")
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY changed)
    // The status in words: the pill's title and the sentence under it.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    // The last successful sync relative to now ("5 minutes ago"); empty when there has been none.
    Q_PROPERTY(QString lastSyncText READ lastSyncText NOTIFY changed)
    Q_PROPERTY(int outgoingPending READ outgoingPending NOTIFY changed)
    Q_PROPERTY(int incomingPending READ incomingPending NOTIFY changed)
    // Conflicts and retained rejections waiting for the user.
    Q_PROPERTY(int attentionCount READ attentionCount NOTIFY changed)
    // While a library restore runs; its progress when the restore has a positive total (the fraction
    // between 0 and 1, and the percentage text, "24%"), otherwise none (-1 and empty).
    Q_PROPERTY(bool isBootstrapping READ isBootstrapping NOTIFY changed)
    Q_PROPERTY(double bootstrapFraction READ bootstrapFraction NOTIFY changed)
    Q_PROPERTY(QString bootstrapPercentText READ bootstrapPercentText NOTIFY changed)

public:
    using QObject::QObject;
    ~SyncStatusSource() override;

    [[nodiscard]] virtual bool isSyncing() const = 0;
    [[nodiscard]] virtual QString title() const = 0;
    [[nodiscard]] virtual QString detail() const = 0;
    [[nodiscard]] virtual QString lastSyncText() const = 0;
    [[nodiscard]] virtual int outgoingPending() const = 0;
    [[nodiscard]] virtual int incomingPending() const = 0;
    [[nodiscard]] virtual int attentionCount() const = 0;
    [[nodiscard]] virtual bool isBootstrapping() const = 0;
    [[nodiscard]] virtual double bootstrapFraction() const = 0;
    [[nodiscard]] virtual QString bootstrapPercentText() const = 0;
    Q_INVOKABLE virtual void refreshStatus() = 0;
    Q_INVOKABLE virtual void syncNow() = 0;

signals:
    void changed();
};

// A browser sign-in started from the settings panel: once it leaves the session signed in, one
// immediate sync is asked for; a sign-in that fails, is cancelled or is ignored asks for none.
class BrowserSignIn : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *session READ sessionObject WRITE setSessionObject NOTIFY inputsChanged)
    Q_PROPERTY(QObject *syncStatus READ syncStatusObject WRITE setSyncStatusObject NOTIFY inputsChanged)

public:
    explicit BrowserSignIn(QObject *parent = nullptr);

    void setSession(AccountSession *session);
    void setSyncStatus(SyncStatusSource *syncStatus) { m_syncStatus = syncStatus; }
    // "apple" or "google".
    Q_INVOKABLE void start(const QString &provider);

signals:
    void inputsChanged();

private:
    [[nodiscard]] QObject *sessionObject() const { return m_session; }
    void setSessionObject(QObject *session);
    [[nodiscard]] QObject *syncStatusObject() const { return m_syncStatus; }
    void setSyncStatusObject(QObject *syncStatus);
    // After each change of the session while a sign-in is followed.
    void follow();

    QPointer<AccountSession> m_session;
    QPointer<SyncStatusSource> m_syncStatus;
    bool m_following = false;
    bool m_sawBusy = false;
};

// No account service: always signed out; a sign-in request is counted and goes nowhere. Tests set
// the published values directly.
class InMemoryAccountSession final : public AccountSession {
    Q_OBJECT

public:
    using AccountSession::AccountSession;

    [[nodiscard]] QString state() const override { return m_state; }
    [[nodiscard]] QString email() const override { return m_email; }
    [[nodiscard]] bool isBusy() const override { return m_busy; }
    [[nodiscard]] bool isWaitingForBrowser() const override { return m_waiting; }
    [[nodiscard]] QString errorMessage() const override { return m_error; }
    [[nodiscard]] bool keepsSessionForThisRunOnly() const override { return m_runOnly; }

    void signInWithBrowser(const QString &provider) override;
    void cancelBrowserSignIn() override;
    void signOut() override;
    void deleteAccount() override;

    Q_INVOKABLE void setPublished(const QString &state, const QString &email, bool busy, bool waiting,
                                  const QString &error);
    Q_INVOKABLE void setKeepsSessionForThisRunOnly(bool runOnly);

    int signInRequests = 0;
    int signOutRequests = 0;
    int deleteRequests = 0;

private:
    QString m_state = QStringLiteral("signedOut");
    QString m_email;
    bool m_busy = false;
    bool m_waiting = false;
    QString m_error;
    bool m_runOnly = false;
};

// Sync is off: never syncing; refreshes and sync requests are counted.
class InMemorySyncStatusSource final : public SyncStatusSource {
    Q_OBJECT

public:
    using SyncStatusSource::SyncStatusSource;

    [[nodiscard]] bool isSyncing() const override { return false; }
    [[nodiscard]] QString title() const override { return QStringLiteral("Off"); }
    [[nodiscard]] QString detail() const override
    {
        return QStringLiteral("Sign in to sync your library across devices. Everything works on this device without an account.");
    }
    [[nodiscard]] QString lastSyncText() const override { return {}; }
    [[nodiscard]] int outgoingPending() const override { return 0; }
    [[nodiscard]] int incomingPending() const override { return 0; }
    [[nodiscard]] int attentionCount() const override { return 0; }
    [[nodiscard]] bool isBootstrapping() const override { return false; }
    [[nodiscard]] double bootstrapFraction() const override { return -1; }
    [[nodiscard]] QString bootstrapPercentText() const override { return {}; }
    void refreshStatus() override { ++refreshes; }
    void syncNow() override { ++syncRequests; }

    int refreshes = 0;
    int syncRequests = 0;
};

} // namespace tavrel
