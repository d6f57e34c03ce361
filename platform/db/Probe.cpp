/*
 * Runs each login try on a worker thread with its own Connection; start and the destructor both
 * join the previous thread first.
 */
#include "platform/db/Probe.h"

namespace db {

AnswerProbe::~AnswerProbe()
{
    join();
}

void AnswerProbe::join()
{
    if (thread_.joinable())
        thread_.join();
}

void AnswerProbe::start(const ConnectionSettings &settings, int timeoutSeconds)
{
    join();
    finished_->store(false);
    answered_->store(false);
    ConnectionSettings s = settings;
    s.connectTimeoutSeconds = s.readTimeoutSeconds = s.writeTimeoutSeconds =
        qMax(1, timeoutSeconds);
    thread_ = std::thread([s, finished = finished_, answered = answered_] {
        bool ok = false;
        {
            Connection c;
            ok = c.open(s);
            c.close();
        }
        // Stored before finished, so a caller that sees finished also sees this answer.
        answered->store(ok);
        finished->store(true);
    });
}

} // namespace db
