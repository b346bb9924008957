#pragma once

// The settings panel's account session over the application's session controller: the published
// values in the panel's words, and its requests started as the controller's flows.

#include "Settings/AccountServices.h"

#include <QPointer>

namespace tavrel {

class AuthSessionController;

class ControllerAccountSession final : public AccountSession {
    Q_OBJECT

public:
    // The controller outlives this adapter.
    explicit ControllerAccountSession(AuthSessionController &controller, QObject *parent = nullptr);

    [[nodiscard]] QString state() const override;
    [[nodiscard]] QString email() const override;
    [[nodiscard]] bool isBusy() const override;
    [[nodiscard]] bool isWaitingForBrowser() const override;
    [[nodiscard]] QString errorMessage() const override;
    [[nodiscard]] bool keepsSessionForThisRunOnly() const override;

    void signInWithBrowser(const QString &provider) override;
    void cancelBrowserSignIn() override;
    void signOut() override;
    void deleteAccount() override;

private:
    QPointer<AuthSessionController> m_controller;
};

} // namespace tavrel
