#pragma once

// Types text into a window as real key events, one key press and release per character with the
// given pause before each (the event loop runs meanwhile), as a fast typist would.

#include <QQuickWindow>
#include <QString>
#include <QTest>

namespace tavrel::testing_support {

inline void typeKeys(QQuickWindow *window, const QString &text, int delayMilliseconds = 5)
{
    for (const QChar character : text)
        QTest::keyClick(window, character.toLatin1(), Qt::NoModifier, delayMilliseconds);
}

} // namespace tavrel::testing_support
