#pragma once

#include "platform/db/Connection.h"

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace db {

// Asks on a connection of its own, on a thread of its own, whether a server answers:
// a login that completes within the time-out. The caller's thread is never held, so a
// window can count down while a stopped server keeps the login waiting.
class AnswerProbe
{
public:
    AnswerProbe() = default;
    ~AnswerProbe();
    AnswerProbe(const AnswerProbe &) = delete;
    AnswerProbe &operator=(const AnswerProbe &) = delete;

    // Starts one try with the settings' account and every time-out set to timeoutSeconds.
    // A try still running is let finish first.
    void start(const ConnectionSettings &settings, int timeoutSeconds);
    bool running() const { return thread_.joinable() && !finished_->load(); }
    // The last try has ended (and was started).
    bool finished() const { return thread_.joinable() && finished_->load(); }
    // Whether the last finished try got an answer.
    bool answered() const { return answered_->load(); }
    // Waits for the try under way, if any.
    void join();

private:
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> answered_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace db
