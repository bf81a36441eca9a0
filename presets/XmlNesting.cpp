#include "presets/XmlNesting.h"

namespace vorn
{

bool xmlNestingWithin (const juce::String& text, int maxDepth)
{
    enum class Mode { inText, openTag, closeTag, otherTag };

    int depth = 0;
    Mode mode = Mode::inText;
    juce::juce_wchar quote = 0, previous = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (mode)
        {
            case Mode::inText:
                if (c == '<')
                {
                    const auto next = *p;
                    mode = next == '/' ? Mode::closeTag : (next == '?' || next == '!') ? Mode::otherTag : Mode::openTag;
                    quote = 0;
                }
                break;

            case Mode::otherTag: // declarations, comments, processing instructions: up to the first '>'
                if (c == '>')
                    mode = Mode::inText;
                break;

            case Mode::openTag:
            case Mode::closeTag:
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    if (mode == Mode::closeTag)
                        depth = juce::jmax (0, depth - 1);
                    else if (previous != '/' && ++depth > maxDepth)
                        return false;
                    mode = Mode::inText;
                }
                break;
        }

        previous = c;
    }

    return true;
}

} // namespace vorn
