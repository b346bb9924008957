#pragma once

// The ABOUT section's data for QML: the version text, the site's host, the acknowledgements, and
// the opening of the site's pages and the projects' pages through a replaceable opener.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrel {

class SettingsAbout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "1.4 (212)", or empty when the build has no complete version.
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString websiteHost READ websiteHost CONSTANT)
    // {name, license, url} per acknowledged component, in display order.
    Q_PROPERTY(QVariantList notices READ notices CONSTANT)

public:
    using Opener = std::function<void(const QUrl &)>;

    // Opens addresses with the desktop's handler for web addresses.
    explicit SettingsAbout(QObject *parent = nullptr);
    SettingsAbout(Opener opener, QObject *parent = nullptr);

    [[nodiscard]] QString versionText() const;
    [[nodiscard]] QString websiteHost() const;
    [[nodiscard]] QVariantList notices() const;

    // "website", "support", "privacy" or "terms"; anything else opens nothing.
    Q_INVOKABLE void openLink(const QString &page) const;
    // Opens only addresses of the acknowledgements list.
    Q_INVOKABLE void openNotice(const QString &name) const;

private:
    Opener m_opener;
};

} // namespace tavrel
