#include "Progress/MasteryCardRows.h"

#include "Deck/DeckCardRecord.h"
#include "ViewModels/CardEditor/MasteryCardListViewModel.h"

namespace tavrel {

MasteryCardRows::MasteryCardRows(QObject *parent) : QAbstractListModel(parent) {}

void MasteryCardRows::setList(MasteryCardListViewModel *list)
{
    if (list == m_list)
        return;
    beginResetModel();
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    m_count = m_list ? int(m_list->cards().size()) : 0;
    if (m_list)
        connect(m_list, &MasteryCardListViewModel::cardsChanged, this, &MasteryCardRows::followCards);
    endResetModel();
    emit listChanged();
    emit countChanged();
}

void MasteryCardRows::followCards()
{
    const int held = m_list ? int(m_list->cards().size()) : 0;
    if (held > m_count) {
        // Pages only ever append.
        beginInsertRows(QModelIndex(), m_count, held - 1);
        m_count = held;
        endInsertRows();
    } else if (held != m_count) {
        beginResetModel();
        m_count = held;
        endResetModel();
    }
    emit countChanged();
}

int MasteryCardRows::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_count; }

QVariant MasteryCardRows::data(const QModelIndex &index, int role) const
{
    if (!m_list || !index.isValid() || index.row() >= m_count)
        return {};
    const QVariantMap row = m_list->row(index.row(), m_list->now());
    switch (role) {
    case cardIdRole: return row.value(QStringLiteral("id"));
    case questionRole: return row.value(QStringLiteral("question"));
    case deckTitleRole: return row.value(QStringLiteral("deckTitle"));
    case dueTextRole: return row.value(QStringLiteral("dueText"));
    default: return {};
    }
}

QHash<int, QByteArray> MasteryCardRows::roleNames() const
{
    return {{cardIdRole, "cardId"}, {questionRole, "question"}, {deckTitleRole, "deckTitle"}, {dueTextRole, "dueText"}};
}

QVariant MasteryCardRows::previewCard(int row) const
{
    if (!m_list || row < 0 || row >= m_list->cards().size())
        return {};
    return QVariant::fromValue(DeckCardRecord{m_list->cards().at(row).card});
}

} // namespace tavrel
