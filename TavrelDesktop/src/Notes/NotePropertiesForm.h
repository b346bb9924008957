#pragma once

// The state of the small form in which the note inspector edits a note's properties: the three
// texts as the user types them, and the titles and entries of the three choice menus. It saves
// nothing itself: every commit hands one whole properties value on (to the note's session, or to the
// callback it was made with), and the saved value comes back in as its new properties.
//
// A commit takes the menus' other choices from the properties as handed in, and of the texts only
// those the user edited since the form was seeded; a text left alone shows and commits whatever the
// latest properties hold, so a change that arrived from elsewhere while the form was open (another
// device's, through sync) is not written over when the form goes.
//
// Lives as long as the form is on screen: it is seeded when made and commits as it goes.
// Main thread only.

#include "Notes/StudyNoteProperties.h"
// Complete for the property of that type and the guarded pointer.
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>
#include <variant>

namespace tavrel {

class NotePropertiesForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The note's session: its properties are the form's, and every commit saves through it.
    Q_PROPERTY(tavrel::StudyNoteEditorSessionController *session READ session WRITE setSession NOTIFY sessionChanged)
    // The texts; writing one is the user's typing.
    Q_PROPERTY(QString course READ course WRITE setCourse NOTIFY textsChanged)
    Q_PROPERTY(QString semester READ semester WRITE setSemester NOTIFY textsChanged)
    Q_PROPERTY(QString topic READ topic WRITE setTopic NOTIFY textsChanged)
    // The menus' labels: the current choice's title, "—" where none is set.
    Q_PROPERTY(QString kindTitle READ kindTitle NOTIFY propertiesChanged)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY propertiesChanged)
    Q_PROPERTY(QString examRelevanceTitle READ examRelevanceTitle NOTIFY propertiesChanged)
    // The menus' entries in order, as {value (raw text; empty for "—"), title, isDivider}.
    Q_PROPERTY(QVariantList kindChoices READ kindChoices CONSTANT)
    Q_PROPERTY(QVariantList statusChoices READ statusChoices CONSTANT)
    Q_PROPERTY(QVariantList examRelevanceChoices READ examRelevanceChoices CONSTANT)

public:
    static inline const QString noChoiceTitle = QStringLiteral("—");

    enum class TextField { course, semester, topic };
    // At most one change of a choice goes with a commit; a kind or relevance of none clears it.
    using Choice = std::variant<std::monostate, std::optional<StudyNoteKind>, StudyNoteStatus,
                                std::optional<StudyNoteExamRelevance>>;
    using OnChange = std::function<void(const StudyNoteProperties &)>;

    explicit NotePropertiesForm(QObject *parent = nullptr);
    // Seeded from the properties at once; commits go to the callback.
    NotePropertiesForm(const StudyNoteProperties &properties, OnChange onChange, QObject *parent = nullptr);
    // The form leaves the screen: each of its three text rows commits as it goes.
    ~NotePropertiesForm() override;

    [[nodiscard]] StudyNoteEditorSessionController *session() const { return m_session; }
    // Takes the session's properties and seeds from them; follows its later changes.
    void setSession(StudyNoteEditorSessionController *session);

    [[nodiscard]] const StudyNoteProperties &properties() const { return m_properties; }
    // A new value handed in: the menus show it, and so do the texts not edited since seeding.
    void setProperties(const StudyNoteProperties &properties);

    [[nodiscard]] const QString &text(TextField field) const;
    void setText(TextField field, const QString &text);
    [[nodiscard]] bool isEdited(TextField field) const;
    [[nodiscard]] const QString &course() const { return text(TextField::course); }
    [[nodiscard]] const QString &semester() const { return text(TextField::semester); }
    [[nodiscard]] const QString &topic() const { return text(TextField::topic); }
    void setCourse(const QString &text) { setText(TextField::course, text); }
    void setSemester(const QString &text) { setText(TextField::semester, text); }
    void setTopic(const QString &text) { setText(TextField::topic, text); }

    [[nodiscard]] QString kindTitle() const;
    [[nodiscard]] QString statusTitle() const;
    [[nodiscard]] QString examRelevanceTitle() const;
    [[nodiscard]] static QVariantList kindChoices();
    [[nodiscard]] static QVariantList statusChoices();
    [[nodiscard]] static QVariantList examRelevanceChoices();

    // The value a commit with that change hands on: texts trimmed, an empty one as none.
    [[nodiscard]] StudyNoteProperties committedValue(const Choice &change = {}) const;
    // Hands that value on, changed or not.
    void commit(const Choice &change = {});

    // Return in any text field: all three texts go with it.
    Q_INVOKABLE void submit();
    // A menu entry by its raw value; an empty value is "—". An unknown value changes nothing.
    Q_INVOKABLE void chooseKind(const QString &rawValue);
    Q_INVOKABLE void chooseStatus(const QString &rawValue);
    Q_INVOKABLE void chooseExamRelevance(const QString &rawValue);

signals:
    void sessionChanged();
    void textsChanged();
    void propertiesChanged();

private:
    // The texts become the properties' and count as untouched.
    void seed();
    void followSession();
    static constexpr std::size_t fieldCount = 3;
    [[nodiscard]] static std::size_t index(TextField field) { return static_cast<std::size_t>(field); }
    [[nodiscard]] const std::optional<QString> &propertyText(TextField field) const;

    QPointer<StudyNoteEditorSessionController> m_session;
    QMetaObject::Connection m_sessionConnection;
    StudyNoteProperties m_properties;
    OnChange m_onChange;
    std::array<QString, fieldCount> m_texts;
    std::array<bool, fieldCount> m_edited{};
};

} // namespace tavrel
