import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop
import Tavrel.ViewModels

// The small form in the inspector's Properties section: course, semester and topic as texts, type,
// status and exam relevance as menus. Return in a text field or a menu choice saves all of it through
// the note's session; so does the form's leaving the screen ("Done", or the inspector closing).
ColumnLayout {
    id: editor
    property StudyNoteEditorSessionController session: null
    readonly property alias form: propertiesForm

    spacing: 7

    NotePropertiesForm {
        id: propertiesForm
        session: editor.session
    }

    NotePropertyTextRow {
        label: qsTr("Course")
        fieldObjectName: "note_course_field"
        text: propertiesForm.course
        onEdited: (text) => propertiesForm.course = text
        onSubmitted: propertiesForm.submit()
    }
    NotePropertyTextRow {
        label: qsTr("Semester")
        fieldObjectName: "note_semester_field"
        text: propertiesForm.semester
        onEdited: (text) => propertiesForm.semester = text
        onSubmitted: propertiesForm.submit()
    }
    NotePropertyTextRow {
        label: qsTr("Topic")
        fieldObjectName: "note_topic_field"
        text: propertiesForm.topic
        onEdited: (text) => propertiesForm.topic = text
        onSubmitted: propertiesForm.submit()
    }
    NotePropertyMenuRow {
        label: qsTr("Type")
        menuObjectName: "note_kind_menu"
        title: propertiesForm.kindTitle
        choices: propertiesForm.kindChoices
        onChosen: (value) => propertiesForm.chooseKind(value)
    }
    NotePropertyMenuRow {
        label: qsTr("Status")
        menuObjectName: "note_status_menu"
        title: propertiesForm.statusTitle
        choices: propertiesForm.statusChoices
        onChosen: (value) => propertiesForm.chooseStatus(value)
    }
    NotePropertyMenuRow {
        label: qsTr("Exam relevance")
        menuObjectName: "note_exam_relevance_menu"
        title: propertiesForm.examRelevanceTitle
        choices: propertiesForm.examRelevanceChoices
        onChosen: (value) => propertiesForm.chooseExamRelevance(value)
    }
}
