#pragma once

// Reading a user-defaults file again as the next run of the application would. QSettings keeps the
// values of a file it opened before in this process and serves them again to a new QSettings on the
// same path, so the file is copied to a fresh name and that copy is opened, which reads it from disk.

#include "Stores/UserDefaults.h"

#include <QFile>
#include <QUuid>

#include <memory>

namespace tavrel::testing {

inline std::shared_ptr<QSettings> reopenUserDefaultsFromDisk(const std::shared_ptr<QSettings> &defaults)
{
    defaults->sync();
    const QString copy = defaults->fileName() + QStringLiteral(".reread-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFile::copy(defaults->fileName(), copy);
    return UserDefaults::open(copy);
}

} // namespace tavrel::testing
