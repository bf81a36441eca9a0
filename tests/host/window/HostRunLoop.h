#pragma once

// The host's side of the Linux editor run loop. A plug-in's editor asks the
// frame for this interface and hands it file descriptors to watch (its X
// connection, its message queue) and timers to fire. Everything it registers
// is served on the thread that calls pump(), which therefore becomes the
// editor's message thread, as a workstation's GUI thread would.

#include "pluginterfaces/base/funknownimpl.h"
#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <functional>
#include <vector>

namespace vornhost
{

class HostRunLoop : public Steinberg::U::Implements<Steinberg::U::Directly<Steinberg::Linux::IRunLoop>>
{
public:
    using Clock = std::chrono::steady_clock;

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    /** Drops every descriptor registered for handler. */
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    /** Waits at most maxWaitMs (less when a timer falls due earlier) for a
        registered descriptor to become readable, then calls the handlers of
        the ready descriptors and of the timers that are due. Returns the
        number of callbacks made. */
    int pumpOnce (int maxWaitMs);

    /** Pumps for the given time. */
    void pumpFor (int milliseconds);

    /** Pumps until done() holds or timeoutMs passes; returns done()'s last answer. */
    bool pumpUntil (const std::function<bool()>& done, int timeoutMs);

    int handlerCount() const { return (int) handlers.size(); }
    int timerCount() const { return (int) timers.size(); }

private:
    struct Watch
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    bool isWatched (const Watch& watch) const;
    bool isTimerRegistered (Steinberg::Linux::ITimerHandler* handler) const;

    // Handlers are borrowed: the plug-in unregisters them before they go.
    std::vector<Watch> handlers;
    std::vector<Timer> timers;
};

} // namespace vornhost
