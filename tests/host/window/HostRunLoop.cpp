/*
 * Implements a single-threaded run loop for the Steinberg Linux plugin interfaces. Plugins
 * register file-descriptor handlers and periodic timers, and the caller drives everything through
 * pumpOnce, pumpFor or pumpUntil. pumpOnce shortens its poll wait to the earliest timer deadline,
 * dispatches ready descriptors, then fires due timers. Callbacks may call the registration methods
 * while dispatch is running, so the handlers and timers vectors can change mid-dispatch. Each
 * dispatch therefore works from a copy and rechecks registration before every call.
 */
#include "HostRunLoop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace vornhost
{

using Steinberg::kInvalidArgument;
using Steinberg::kResultFalse;
using Steinberg::kResultTrue;
using Steinberg::tresult;
namespace Linux = Steinberg::Linux;

tresult PLUGIN_API HostRunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;

    // A repeated handler and descriptor pair is accepted but not stored twice, so one handler may
    // watch several descriptors with each pair listed once.
    for (auto& watch : handlers)
        if (watch.handler == handler && watch.fd == fd)
            return kResultTrue;

    handlers.push_back ({ handler, fd });
    return kResultTrue;
}

tresult PLUGIN_API HostRunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    if (handler == nullptr)
        return kInvalidArgument;

    const auto before = handlers.size();
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(),
                                    [handler] (const Watch& w) { return w.handler == handler; }),
                    handlers.end());
    // Every descriptor of the handler is removed; kResultFalse means none were registered.
    return handlers.size() != before ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API HostRunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    const auto interval = std::chrono::duration_cast<Clock::duration> (std::chrono::milliseconds (milliseconds));

    // Registering an existing handler again replaces its interval and restarts its countdown
    // instead of adding a second timer.
    for (auto& timer : timers)
    {
        if (timer.handler == handler)
        {
            timer.interval = interval;
            timer.due = Clock::now() + interval;
            return kResultTrue;
        }
    }

    timers.push_back ({ handler, interval, Clock::now() + interval });
    return kResultTrue;
}

tresult PLUGIN_API HostRunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    // registerTimer rejects null, so a null handler matches nothing here and yields kResultFalse.
    const auto before = timers.size();
    timers.erase (std::remove_if (timers.begin(), timers.end(),
                                  [handler] (const Timer& t) { return t.handler == handler; }),
                  timers.end());
    return timers.size() != before ? kResultTrue : kResultFalse;
}

bool HostRunLoop::isWatched (const Watch& watch) const
{
    return std::any_of (handlers.begin(), handlers.end(),
                        [&] (const Watch& w) { return w.handler == watch.handler && w.fd == watch.fd; });
}

bool HostRunLoop::isTimerRegistered (Linux::ITimerHandler* handler) const
{
    return std::any_of (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; });
}

int HostRunLoop::pumpOnce (int maxWaitMs)
{
    auto now = Clock::now();
    auto waitMs = std::max (maxWaitMs, 0);

    for (auto& timer : timers)
    {
        const auto untilDue = std::chrono::duration_cast<std::chrono::milliseconds> (timer.due - now).count();
        // Example: with maxWaitMs 100 and one timer due in 30 ms, the wait becomes 30. An overdue
        // timer gives a negative untilDue, which clamps to 0, so poll returns at once.
        waitMs = (int) std::clamp<long long> (untilDue, 0, waitMs);
    }

    // Handlers may register and unregister others while they run, so the
    // ready set is taken first and each entry checked again before its call.
    const auto watched = handlers;
    std::vector<pollfd> fds;

    for (auto& watch : watched)
        fds.push_back ({ watch.fd, POLLIN, 0 });

    // With no descriptors, poll only sleeps for waitMs, which serves as the timer wait.
    int ready = ::poll (fds.empty() ? nullptr : fds.data(), (nfds_t) fds.size(), waitMs);

    // Any poll failure skips descriptor dispatch, but due timers below still fire.
    if (ready < 0 && errno != EINTR)
        ready = 0;

    int calls = 0;

    for (size_t i = 0; ready > 0 && i < fds.size(); ++i)
    {
        // Hang-up and error also dispatch, so the handler can notice a closed or broken
        // descriptor.
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;

        if (! isWatched (watched[i]))
            continue;

        watched[i].handler->onFDIsSet (watched[i].fd);
        ++calls;
    }

    now = Clock::now();
    std::vector<Linux::ITimerHandler*> due;

    for (auto& timer : timers)
    {
        // Example: interval 10 ms, due at t=0, checked at t=35. The timer fires once and its next
        // due becomes max(10, 35) = 35, so it is due again on the next pump.
        if (timer.due <= now)
        {
            due.push_back (timer.handler);
            // Late timers fire once and keep their period from now on.
            timer.due = std::max (timer.due + timer.interval, now);
        }
    }

    for (auto* handler : due)
    {
        // Skips a timer that an earlier onTimer in this batch unregistered.
        if (! isTimerRegistered (handler))
            continue;

        handler->onTimer();
        ++calls;
    }

    return calls;
}

void HostRunLoop::pumpFor (int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

    // The extra millisecond makes the last poll wait past end instead of spinning on a remainder
    // that truncated to 0.
    for (auto now = Clock::now(); now < end; now = Clock::now())
        pumpOnce ((int) std::chrono::duration_cast<std::chrono::milliseconds> (end - now).count() + 1);
}

bool HostRunLoop::pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! done())
    {
        // done is checked again at the deadline, so a condition met during the final pump still
        // returns true.
        if (Clock::now() >= end)
            return done();

        // The 5 ms cap has done re-evaluated often even when no events arrive.
        pumpOnce (5);
    }

    return true;
}

} // namespace vornhost
