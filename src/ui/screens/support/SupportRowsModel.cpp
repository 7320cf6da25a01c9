#include "ui/screens/support/SupportRowsModel.h"

namespace tarvex {

namespace {
RowListModel<QVariantMap>::Roles rolesNamed(const QByteArrayList& names)
{
    RowListModel<QVariantMap>::Roles roles;
    for (int i = 0; i < int(names.size()); ++i) {
        const QString key = QString::fromLatin1(names[i]);
        roles.append({Qt::UserRole + 1 + i, names[i], [key](const QVariantMap& row) { return row.value(key); }});
    }
    return roles;
}
} // namespace

SupportRowsModel::SupportRowsModel(QByteArrayList roles, QObject* parent)
    : RowListModel(rolesNamed(roles), parent)
{
}

} // namespace tarvex

#include "moc_SupportRowsModel.cpp"
