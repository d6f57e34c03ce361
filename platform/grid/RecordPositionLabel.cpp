/*
 * Shows the current record's position and the record count of a data source as "position/count",
 * rewriting the text on each dataChange signal of that source.
 */
#include "platform/grid/RecordPositionLabel.h"

#include "platform/grid/DataSource.h"
#include "platform/grid/NumberMask.h"

namespace grid {

RecordPositionLabel::RecordPositionLabel(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

void RecordPositionLabel::setDataSource(DataSource *source)
{
    // Cutting every connection from the old source first keeps a replaced source from still
    // rewriting this label.
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_)
        connect(source_, &DataSource::dataChange, this, &RecordPositionLabel::refresh);
}

DataSource *RecordPositionLabel::dataSource() const
{
    return source_;
}

QString RecordPositionLabel::format(qint64 position, qint64 count)
{
    return QStringLiteral("%1/%2").arg(withThousands(position), withThousands(count));
}

void RecordPositionLabel::refresh()
{
    if (source_)
        setText(format(source_->position(), source_->recordCount()));
}

} // namespace grid
