#pragma once

#include <QLabel>
#include <QPointer>

namespace grid {

class DataSource;

// "position/count" of a data source's current record, each with thousands
// separators ("1,024/1,500"; "0/0" for an empty or closed list). Follows every
// change of the source; until the first one it shows whatever text it was given.
class RecordPositionLabel : public QLabel
{
    Q_OBJECT
public:
    explicit RecordPositionLabel(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;

    static QString format(qint64 position, qint64 count);

private:
    void refresh();

    QPointer<DataSource> source_;
};

} // namespace grid
