#pragma once

namespace grid {
class DataSource;
class DbGrid;
} // namespace grid
namespace session {
class Session;
}

namespace reports {

// Writes every column and record of the grid into a new spreadsheet in the "export"
// folder of the session's working folder and opens it with the desktop's program for
// it. The data source is detached and the wait cursor shown while the rows are written.
void PrintGrid(const session::Session &session, grid::DataSource *DS, grid::DbGrid *NG);

} // namespace reports
