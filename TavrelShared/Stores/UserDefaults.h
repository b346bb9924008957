#pragma once

// The application's user defaults: the device-local values (appearance, local preferences, the
// Pomodoro timer, the resumable session, editor drafts, store-pack imports, earlier study settings)
// kept by QSettings in one JSON file, "Tavrel/Tavrel.json" in the user's XDG config folder. Every
// user of the user defaults opens them here, so all of them share that file and its format.
//
// The JSON format keeps the type a value was stored with, which INI text does not (INI reads a stored
// Boolean back as the text "true"): a Boolean is a JSON Boolean, a text a JSON string, a whole number
// a JSON integer, a fraction a JSON number, a list a JSON array, bytes an object {"base64": text} and
// a map an object {"map": {key: value, ...}}. A value of any other form found in the file (written by
// a later version) is kept as it is and written back unchanged. Values of other Qt types are not
// stored: they are left out with a warning.

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

namespace tavrel::UserDefaults {

// The JSON settings format, registered with QSettings once per process on first use.
[[nodiscard]] QSettings::Format jsonFormat();

// The application's user defaults, in applicationFilePath(). The first open, while that file does not
// exist yet, copies in every value of the INI file the application used before
// (earlierApplicationIniPath()), as that file reads them; the INI file stays.
[[nodiscard]] std::shared_ptr<QSettings> openForApplication();

// The user defaults kept in `filePath`, with the same copy from `earlierIniPath` when one is given.
// A file that cannot be read as this format is first moved aside to "<filePath>.unreadable-<UTC time>",
// and the defaults start empty: QSettings would otherwise write over it at the next change.
[[nodiscard]] std::shared_ptr<QSettings> open(const QString &filePath, const QString &earlierIniPath = {});

// "Tavrel/Tavrel.json" and "Tavrel/Tavrel.conf" in the user's XDG config folder.
[[nodiscard]] QString applicationFilePath();
[[nodiscard]] QString earlierApplicationIniPath();

// The bytes stored under the key; none when absent or stored as another type.
[[nodiscard]] std::optional<QByteArray> data(const QSettings &defaults, const QString &key);

} // namespace tavrel::UserDefaults
