#pragma once

#include "platform/db/Error.h"

#include <QString>

// Korean sentences for the failures where the operator would otherwise see only the
// client library's English text (a refused connection, an unknown account, the server
// gone): what failed and what to check. The library's text goes under them.

// Which database a connection was for, and so which section of the settings file and
// which address to point the operator at.
enum class DbPeer {
    Directory, // the login lookup: [directory] host, port, account
    Server, // the call server's database: the address the login found, [server] port, account
};

// The sentence for a connection that could not be opened to address ("host:port").
QString connectFailureText(DbPeer peer, const db::Error &error, const QString &address,
                           const QString &settingsFile);

// True when the error says the connection itself is gone or unusable rather than that
// the statement failed.
bool isConnectionLost(const db::Error &error);

// The sentence for a statement that failed because the connection to the call server's
// database was lost (the next action connects again).
QString connectionLostText();

// The sentence for work the server took back whole when one of its statements failed
// (a deadlock; on a cluster, a write that lost to one made on another node): nothing was
// stored. serverMessage goes under it; the question asks whether to run it again.
QString transactionAbortedText(const QString &serverMessage);

// The main window's status bar while the connection is lost, and once it is back.
QString connectionLostStatusText();
// The main window's status bar and dashboard while a statement waits for the server.
QString serverSilentText(int seconds);
// The sentence for an action refused because another one is waiting for the server's
// answer on the same connection: nothing was sent; the operator tries again after it.
QString serverBusyText();
QString reconnectedStatusText();

// "host:port" as the sentences show it.
QString addressText(const QString &host, int port);
