#pragma once

#include <juce_events/juce_events.h>

#include <optional>

namespace vorn
{

/** The framework's message thread, held still for the life of this object
    when it is made on another thread, so that the caller may touch what the
    message thread touches (the parameter tree, the preset list, timers).
    On the message thread itself, or where the lock is already held, it does
    nothing. Never for the audio thread: taking it waits for the message
    thread. */
class MessageThreadAccess
{
public:
    MessageThreadAccess() { acquire(); }

    void acquire()
    {
        if (lock.has_value())
            return;

        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
            if (! mm->currentThreadHasLockedMessageManager())
                lock.emplace();
    }

    void release() { lock.reset(); }

private:
    std::optional<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadAccess)
};

} // namespace vorn
