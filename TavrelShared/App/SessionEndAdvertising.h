#pragma once

// What comes before the summary of a finished review session. This platform shows no advertising:
// the ad service behind it never has anything to show and never needs a privacy-options entry, so the
// summary always shows at once and `privacyOptionsRequired` stays false. The settings panel still
// reads the flag, as it would with a real service.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class SessionEndAdvertising : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application container owns the session-end advertising.")
    // The null service's answer never changes.
    Q_PROPERTY(bool privacyOptionsRequired READ privacyOptionsRequired CONSTANT)

public:
    enum class SessionEndAction { showSummary };

    explicit SessionEndAdvertising(QObject *parent = nullptr) : QObject(parent) {}

    [[nodiscard]] bool privacyOptionsRequired() const { return false; }
    [[nodiscard]] SessionEndAction sessionEndAction() const { return SessionEndAction::showSummary; }

    // The null service presents nothing and returns at once.
    Q_INVOKABLE void presentPrivacyOptions() {}
};

} // namespace tavrel
