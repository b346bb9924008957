#pragma once

// Counts a signal's emissions, for test binaries that do not link the Qt test library. Its own
// namespace: a unity batch that also sees tavrel::testing would make `testing::` ambiguous elsewhere.

#include <QObject>

namespace tavrel::signal_testing {

class SignalCounter {
public:
    template <typename Sender, typename Signal>
    SignalCounter(const Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_receiver, [this] { ++m_count; });
    }

    [[nodiscard]] int count() const { return m_count; }

private:
    QObject m_receiver; // disconnects when the counter goes
    int m_count = 0;
};

} // namespace tavrel::signal_testing
