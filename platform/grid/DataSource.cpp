/*
 * Relays a db::Query's signals to grid controls while enabled, adding dataChange after each one.
 * Opening, closing or destroying the query all reach the controls as reloaded. Moves of the
 * current row, row changes and appended rows pass through with their row numbers. While disabled,
 * every signal from the query is dropped, and setEnabled makes up for that with a full reload.
 */
#include "platform/grid/DataSource.h"

#include "platform/db/Query.h"

namespace grid {

DataSource::DataSource(QObject *parent)
    : QObject(parent)
{
}

DataSource::DataSource(db::Query *query, QObject *parent)
    : QObject(parent)
{
    setQuery(query);
}

void DataSource::setQuery(db::Query *query)
{
    // Setting the same query again keeps its connections and emits nothing.
    if (query_ == query)
        return;
    // Drops every connection from the old query to this source, so its signals stop reaching the
    // controls.
    if (query_)
        disconnect(query_, nullptr, this, nullptr);
    query_ = query;
    attach();
    // The controls are told to reload even when the new query is null.
    onReloaded();
}

void DataSource::attach()
{
    if (!query_)
        return;
    connect(query_, &db::Query::opened, this, &DataSource::onReloaded);
    connect(query_, &db::Query::closed, this, &DataSource::onReloaded);
    connect(query_, &db::Query::recordChanged, this, &DataSource::onCurrentMoved);
    connect(query_, &db::Query::rowChanged, this, &DataSource::onRowChanged);
    connect(query_, &db::Query::rowsAppended, this, &DataSource::onRowsAppended);
    connect(query_, &QObject::destroyed, this, &DataSource::onReloaded);
}

db::Query *DataSource::query() const
{
    return query_;
}

void DataSource::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    // Disabling empties the controls at once; enabling makes them read everything
    // again, since the query may have been re-run or walked meanwhile.
    emit reloaded();
    // A disable emits only reloaded, which empties the controls while isActive is false.
    if (enabled_)
        emit dataChange();
}

bool DataSource::isActive() const
{
    return enabled_ && query_ && query_->isOpen();
}

int DataSource::recordCount() const
{
    return isActive() ? query_->recordCount() : 0;
}

int DataSource::position() const
{
    // recNo is zero-based and the position is one-based; the position is 0 when the source is
    // inactive.
    return isActive() ? query_->recNo() + 1 : 0;
}

void DataSource::onReloaded()
{
    // While disabled, the change is not passed on; setEnabled(true) reloads everything instead.
    if (!enabled_)
        return;
    emit reloaded();
    emit dataChange();
}

void DataSource::onCurrentMoved(int row)
{
    if (!enabled_)
        return;
    emit currentMoved(row);
    emit dataChange();
}

void DataSource::onRowChanged(int row)
{
    if (!enabled_)
        return;
    emit rowChanged(row);
    emit dataChange();
}

void DataSource::onRowsAppended(int first, int last)
{
    if (!enabled_)
        return;
    emit rowsAppended(first, last);
    emit dataChange();
}

} // namespace grid
