#include "Notes/StudyNoteNameOrder.h"

#include <QLocale>

namespace tavrel {

QCollator studyNoteNameCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseSensitive); // case as the last tie-breaker only
    return collator;
}

} // namespace tavrel
