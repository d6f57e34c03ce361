#pragma once

#include <QObject>
#include <QPointer>

namespace db {
class Query;
}

namespace grid {

// Connects a query to the controls that show it (grids, record position labels).
//
// While disabled the controls show nothing and do not follow the query: a long
// operation disables the source, walks the records, and enables it again, after
// which every control reads the query afresh and goes to its current record.
// A source without a query, or whose query is closed, is "inactive" as well.
class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    explicit DataSource(db::Query *query, QObject *parent = nullptr);

    void setQuery(db::Query *query);
    db::Query *query() const;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Enabled, with a query that is open.
    bool isActive() const;
    // Of the query, as the controls see it: 0 rows and position 0 when inactive.
    int recordCount() const;
    int position() const; // 1-based current record; 0 when there is none

signals:
    // The current record moved, the rows were (re)read or closed, or a row's values
    // changed; also once when the source is enabled. Never while disabled.
    void dataChange();

    // Finer events for the controls, emitted before dataChange().
    void reloaded(); // read every row again (also on enable and disable)
    void currentMoved(int row); // the query's current record is now row
    void rowChanged(int row); // the values of row changed
    void rowsAppended(int first, int last); // a streamed query's rows arrived

private:
    void attach();
    void onReloaded();
    void onCurrentMoved(int row);
    void onRowChanged(int row);
    void onRowsAppended(int first, int last);

    QPointer<db::Query> query_;
    bool enabled_ = true;
};

} // namespace grid
