#pragma once

// The mastery sheet's rows as a list model over its view model: a page appended to the view model's
// cards becomes rows inserted at the end, so the rows already on screen and the scroll position stay.

#include "ViewModels/CardEditor/MasteryCardListViewModel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class MasteryCardRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrel::MasteryCardListViewModel *list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Roles: cardId, question, deckTitle, dueText (measured when the row is read).
    enum Role { cardIdRole = Qt::UserRole + 1, questionRole, deckTitleRole, dueTextRole };

    explicit MasteryCardRows(QObject *parent = nullptr);

    [[nodiscard]] MasteryCardListViewModel *list() const { return m_list; }
    void setList(MasteryCardListViewModel *list);
    [[nodiscard]] int count() const { return m_count; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The row's card for the preview (a DeckCardRecord); invalid out of range.
    Q_INVOKABLE QVariant previewCard(int row) const;

signals:
    void listChanged();
    void countChanged();

private:
    void followCards();

    QPointer<MasteryCardListViewModel> m_list;
    int m_count = 0;
};

} // namespace tavrel
