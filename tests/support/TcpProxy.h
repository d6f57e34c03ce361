#pragma once

#include <QString>
#include <QThread>

namespace testsupport {

class ProxyWorker;

// A TCP forwarder on 127.0.0.1 that a test can stop: paused, it keeps every
// connection open but passes no byte in either direction, as a half-open network
// does. It runs on a thread of its own, so it keeps working while the test's
// thread waits in a blocking client call.
class TcpProxy
{
public:
    TcpProxy();
    ~TcpProxy();

    bool start(const QString &targetHost, int targetPort); // listens on a free port
    int port() const { return port_; }

    // Stops forwarding; with resumeAfterMs > 0 it forwards again by itself after that
    // long (so that a client without a time-out comes back at last).
    void pause(int resumeAfterMs = 0);
    void resume();
    // Cuts every connection made so far (both sides closed at once, as when the server
    // goes away); new connections are forwarded as before.
    void dropAll();

private:
    QThread thread_;
    ProxyWorker *worker_ = nullptr;
    int port_ = 0;
};

} // namespace testsupport
