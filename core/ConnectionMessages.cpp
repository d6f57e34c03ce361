/*
 * Turns database error codes into Korean sentences for the operator. connectFailureText first
 * picks the sentence set by peer, then one of three sentences by code: account refused, host not
 * found, or any other failure. isConnectionLost settles the client and server codes it lists
 * itself and passes every other code to db::Connection::isLossError. The other functions return
 * fixed status-bar and dialog texts, and addressText builds the "host:port" that the sentences
 * show.
 */
#include "core/ConnectionMessages.h"

#include "platform/db/Connection.h"

#include <QDir>

namespace {

// Client library and server codes (errmsg.h, mysqld_error.h).
constexpr unsigned ConnectionError = 2002; // local socket
constexpr unsigned ConnHostError = 2003; // TCP connection refused or timed out
constexpr unsigned UnknownHost = 2005;
constexpr unsigned ServerGone = 2006;
constexpr unsigned ServerLost = 2013;
constexpr unsigned ServerLostExtended = 2055;
constexpr unsigned DbAccessDenied = 1044;
constexpr unsigned AccessDenied = 1045;
constexpr unsigned BadDb = 1049;
constexpr unsigned HostNotPrivileged = 1130;

// These four codes mean the server was reached but refused the account, the database name or the
// client host, so their sentences point at user, password and database instead of the address.
bool isAccountProblem(unsigned code)
{
    return code == DbAccessDenied || code == AccessDenied || code == BadDb ||
        code == HostNotPrivileged;
}

} // namespace

// The port is inserted with no padding, so ("calls", 3306) gives "calls:3306".
QString addressText(const QString &host, int port)
{
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

QString connectFailureText(DbPeer peer, const db::Error &error, const QString &address,
                           const QString &settingsFile)
{
    // The path is shown with the platform's separators, such as backslashes on Windows.
    const QString file = QDir::toNativeSeparators(settingsFile);
    // All three directory sentences name the [directory] section, because that section holds the
    // host and port of the login lookup.
    if (peer == DbPeer::Directory) {
        if (isAccountProblem(error.code))
            return QStringLiteral("로그인 서버(%1)가 접속 계정을 받아들이지 않았습니다. "
                                  "설정 파일(%2)의 [directory] 항목에 적힌 계정(user, password)과 "
                                  "데이터베이스 이름(database)을 확인하십시오.")
                .arg(address, file);
        if (error.code == UnknownHost)
            return QStringLiteral("로그인 서버의 주소(%1)를 찾을 수 없습니다. "
                                  "설정 파일(%2)의 [directory] 항목에 적힌 서버 주소(host)와 "
                                  "네트워크 연결을 확인하십시오.")
                .arg(address, file);
        return QStringLiteral("로그인 서버(%1)에 접속하지 못했습니다. "
                              "설정 파일(%2)의 [directory] 항목에 적힌 서버 주소(host)와 "
                              "포트(port)가 맞는지, 네트워크가 연결되어 있는지 확인하십시오.")
            .arg(address, file);
    }
    if (isAccountProblem(error.code))
        return QStringLiteral("콜서버 데이터베이스(%1)가 접속 계정을 받아들이지 않았습니다. "
                              "설정 파일(%2)의 [server] 항목에 적힌 계정(user, password)과 "
                              "데이터베이스 이름(database)을 확인하십시오.")
            .arg(address, file);
    // The call server's host comes from the login lookup and not from the settings file, so this
    // sentence leaves the file out and shows only the address.
    if (error.code == UnknownHost)
        return QStringLiteral("콜서버의 주소(%1)를 찾을 수 없습니다. 로그인 서버에 등록된 "
                              "이 계정의 서버 주소와 네트워크 연결을 확인하십시오.")
            .arg(address);
    // Any other code ends here, including a refused or timed-out connection, and the sentence
    // names both the registered address and the [server] port.
    return QStringLiteral("콜서버 데이터베이스(%1)에 접속하지 못했습니다. 로그인 서버에 등록된 "
                          "서버 주소와 설정 파일(%2)의 [server] 항목에 적힌 포트(port)가 "
                          "맞는지, 콜서버가 켜져 있는지, 네트워크가 연결되어 있는지 "
                          "확인하십시오.")
        .arg(address, file);
}

bool isConnectionLost(const db::Error &error)
{
    // The codes listed here count as lost without asking db::Connection; isLossError decides any
    // code not listed.
    switch (error.code) {
    case ConnectionError:
    case ConnHostError:
    case ServerGone:
    case ServerLost:
    case ServerLostExtended:
        return true;
    default:
        return db::Connection::isLossError(error.code);
    }
}

QString connectionLostText()
{
    return QStringLiteral("콜서버 데이터베이스와의 연결이 끊어졌습니다. 네트워크 연결과 콜서버의 "
                          "상태를 확인하십시오. 다음 작업 때 다시 연결합니다.");
}

QString transactionAbortedText(const QString &serverMessage)
{
    return QStringLiteral("데이터베이스 서버가 작업 전체를 되돌렸습니다. 아무 자료도 바뀌지 "
                          "않았습니다. 다른 곳에서 같은 자료를 동시에 바꾸고 있었을 수 "
                          "있습니다.\n서버 메시지: %1\n\n처음부터 다시 하시겠습니까?")
        .arg(serverMessage);
}

QString connectionLostStatusText()
{
    return QStringLiteral("데이터베이스 연결 끊김 - 다시 연결을 기다리는 중");
}

QString serverSilentText(int seconds)
{
    // The number is shown as given, with no conversion: 75 gives "서버 응답 없음 (75초)".
    return QStringLiteral("서버 응답 없음 (%1초)").arg(seconds);
}

QString serverBusyText()
{
    return QStringLiteral("다른 작업이 서버의 응답을 기다리고 있어 이 작업을 하지 않았습니다. "
                          "그 작업이 끝난 뒤에 다시 하십시오.");
}

QString reconnectedStatusText()
{
    return QStringLiteral("데이터베이스에 다시 연결되었습니다");
}
