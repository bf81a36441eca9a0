#pragma once

// The plug-in's state chunk as a host holds it: the framework's binary XML
// wrapper ("VC2!", the text's length, the text, a zero byte), then the
// framework's own trailer with its bypass state.

#include "PluginParameters.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace vornhost
{

/** The text of the plug-in's own chunk at the front of a component state. */
inline std::string chunkText (const std::vector<char>& state)
{
    if (state.size() < 9 || std::memcmp (state.data(), "VC2!", 4) != 0)
        return {};
    uint32_t length = 0;
    std::memcpy (&length, state.data() + 4, 4);
    if (length > state.size() - 9)
        return {};
    return std::string (state.data() + 8, length);
}

/** The same state with its chunk text replaced; the framework's trailer stays. */
inline std::vector<char> withChunkText (const std::vector<char>& state, const std::string& text)
{
    uint32_t oldLength = 0;
    std::memcpy (&oldLength, state.data() + 4, 4);
    const auto length = (uint32_t) text.size();
    const size_t trailerStart = 8 + oldLength + 1;

    std::vector<char> result (8 + text.size() + 1 + (state.size() - trailerStart), 0);
    std::memcpy (result.data(), state.data(), 4);
    std::memcpy (result.data() + 4, &length, 4);
    std::memcpy (result.data() + 8, text.data(), text.size());
    std::memcpy (result.data() + 8 + text.size() + 1, state.data() + trailerStart, state.size() - trailerStart);
    return result;
}

/** What is wrong with a saved state, or empty when it is legal: one root
    "VornClamp" holding exactly one PARAM per parameter, each with a value
    the parameter can hold, and nothing else. A deliberately small reader of
    the one-line form the plug-in writes. */
inline std::string stateProblems (const std::vector<char>& state)
{
    const auto text = chunkText (state);
    if (text.empty())
        return "no chunk";

    const auto rootAt = text.find ("<VornClamp");
    if (rootAt == std::string::npos)
        return "no root";

    std::set<std::string> seen;
    size_t at = rootAt;
    std::string problems;

    while ((at = text.find ('<', at + 1)) != std::string::npos)
    {
        const auto end = text.find ('>', at);
        if (end == std::string::npos)
            return "cut tag";
        const auto tag = text.substr (at, end - at + 1);
        if (tag == "</VornClamp>")
            break;

        const auto attribute = [&tag] (const char* name) -> std::string
        {
            const auto key = std::string (" ") + name + "=\"";
            const auto from = tag.find (key);
            if (from == std::string::npos)
                return "\x01";
            const auto valueFrom = from + key.size();
            return tag.substr (valueFrom, tag.find ('"', valueFrom) - valueFrom);
        };

        const auto id = attribute ("id");
        const auto value = attribute ("value");
        const ExpectedParameter* expected = nullptr;
        for (const auto& p : expectedParameters)
            if (id == p.stringId)
                expected = &p;

        if (tag.rfind ("<PARAM ", 0) != 0 || expected == nullptr)
        {
            problems += "stray " + tag + "; ";
            continue;
        }
        if (! seen.insert (id).second)
            problems += "twice " + id + "; ";

        char* valueEnd = nullptr;
        const double v = std::strtod (value.c_str(), &valueEnd);
        const bool isNumber = ! value.empty() && valueEnd == value.c_str() + value.size() && std::isfinite (v);
        const bool onGrid = expected->stepCount == 0 ? true : std::abs (v - std::round (v)) < 1e-6;
        if (! isNumber || v < 0.0 || v > expected->plainMaximum() || ! onGrid)
            problems += id + "=\"" + value + "\"; ";
    }

    if ((int32) seen.size() != numPluginParameters)
        problems += std::to_string (seen.size()) + " parameters; ";

    return problems;
}

} // namespace vornhost
