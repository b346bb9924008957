#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace tavrel {

class StudyNoteEditorSessionRegistry;

// The open note editors, as quitting sees them.
class NoteEditorFlushing {
public:
    virtual ~NoteEditorFlushing() = default;
    [[nodiscard]] virtual bool hasLiveSessions() const = 0;
    // Saves every open editor; true when all of them saved. A thrown error counts as a failed save.
    virtual QCoro::Task<bool> flushAll() = 0;
};

// The application's note editor sessions, as quitting sees them. Shares the registry with the note
// screens, which register their sessions in it.
class StudyNoteEditorQuitFlusher final : public NoteEditorFlushing {
public:
    explicit StudyNoteEditorQuitFlusher(std::shared_ptr<StudyNoteEditorSessionRegistry> registry);
    ~StudyNoteEditorQuitFlusher() override;

    [[nodiscard]] bool hasLiveSessions() const override;
    QCoro::Task<bool> flushAll() override;
    [[nodiscard]] const std::shared_ptr<StudyNoteEditorSessionRegistry> &registry() const { return m_registry; }

private:
    std::shared_ptr<StudyNoteEditorSessionRegistry> m_registry;
};

// The quit path shared by closing the window and the quit shortcut: with note editors open, quitting
// waits for them to save, but never longer than `flushTimeout` (a late save is logged and quitting
// goes on). A save that failed is logged and puts the choice to the learner: keep editing, or quit
// anyway. Once quitting is decided, every later request (the window closing as the application
// quits) may quit at once.
class QuitCoordinator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the root controller.")
    Q_PROPERTY(bool isWaitingForEditors READ isWaitingForEditors NOTIFY isWaitingForEditorsChanged)
    Q_PROPERTY(bool isAskingAfterFailedSave READ isAskingAfterFailedSave NOTIFY isAskingAfterFailedSaveChanged)

public:
    static constexpr std::chrono::milliseconds defaultFlushTimeout{5000};
    // Runs `action` once `delay` has passed, unless `context` is gone by then.
    using ScheduleAfter = std::function<void(std::chrono::milliseconds delay, QObject *context, std::function<void()> action)>;

    enum class Outcome { noEditors, saved, failed, timedOut };
    Q_ENUM(Outcome)

    // Without a flusher there is never anything to wait for. The default schedule is a Qt timer.
    explicit QuitCoordinator(std::shared_ptr<NoteEditorFlushing> flusher, QObject *parent = nullptr,
                             ScheduleAfter scheduleAfter = {},
                             std::chrono::milliseconds flushTimeout = defaultFlushTimeout);
    ~QuitCoordinator() override;

    // True when the application may quit now. Otherwise the editors' save has started (or is already
    // running, or its failure waits for the learner's answer) and `quitReady` follows once it ends or
    // times out, or once the learner chose to quit anyway.
    Q_INVOKABLE bool requestQuit();
    // The answers to a failed save: quit without it (`quitReady` with `failed`), or stay.
    Q_INVOKABLE void quitAnyway();
    Q_INVOKABLE void keepEditing();

    [[nodiscard]] bool isWaitingForEditors() const { return waiting; }
    [[nodiscard]] bool isAskingAfterFailedSave() const { return asking; }

signals:
    void quitReady(tavrel::QuitCoordinator::Outcome outcome);
    void isWaitingForEditorsChanged();
    void isAskingAfterFailedSaveChanged();

private:
    QCoro::Task<bool> flushReportingFailure();
    void finish(Outcome outcome);
    void setAsking(bool value);

    std::shared_ptr<NoteEditorFlushing> flusher;
    ScheduleAfter scheduleAfter;
    std::chrono::milliseconds flushTimeout;
    bool waiting = false;
    bool asking = false;
    // Set once `quitReady` was sent: the application is on its way out.
    bool decided = false;
    // Counts quit attempts, so that a late reply of an earlier attempt is not taken for a later one's.
    int attempt = 0;
};

} // namespace tavrel
