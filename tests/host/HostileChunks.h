#pragma once

// Chunks no plug-in writes, built to find the limits of the readers they
// reach: the framework's trailer with private data in its binary tree
// format, and helpers to take a saved state apart.

#include "StateChunk.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vornhost
{

using Bytes = std::vector<char>;

inline Bytes bytes (const std::string& s) { return { s.begin(), s.end() }; }

inline std::string repeated (const std::string& s, size_t n)
{
    std::string out;
    out.reserve (s.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

/** The plug-in's own part of a component state: "VC2!", the length, the
    text and its zero byte, without the framework's trailer. */
inline Bytes pluginPart (const Bytes& state)
{
    const auto text = chunkText (state);
    Bytes part (8 + text.size() + 1, 0);
    std::memcpy (part.data(), state.data(), 8);
    std::memcpy (part.data() + 8, text.data(), text.size());
    return part;
}

/** The framework's trailer of a component state (what follows the plug-in's part). */
inline Bytes trailer (const Bytes& state)
{
    const auto partSize = pluginPart (state).size();
    return { state.begin() + (std::ptrdiff_t) partSize, state.end() };
}

/** A chunk ending in the framework's trailer identifier with the given size field. */
inline Bytes withPrivateDataSize (Bytes chunk, uint64_t size)
{
    const auto at = chunk.size();
    chunk.resize (at + 8);
    std::memcpy (chunk.data() + at, &size, 8);
    const std::string identifier = "JUCEPrivateData";
    chunk.insert (chunk.end(), identifier.begin(), identifier.end());
    return chunk;
}

/** A plug-in part followed by a trailer holding the given private data, in
    the framework's framing: a zero, the data, its size, the identifier. */
inline Bytes withPrivateData (Bytes part, const Bytes& data)
{
    part.insert (part.end(), 8, 0);
    part.insert (part.end(), data.begin(), data.end());
    return withPrivateDataSize (std::move (part), data.size());
}

/** The state with its "presetName" replaced by name, as written (unescaped). */
inline Bytes withPresetName (const Bytes& state, const std::string& name)
{
    auto text = chunkText (state);
    const auto from = text.find ("presetName=\"") + std::strlen ("presetName=\"");
    return withChunkText (state, text.replace (from, text.find ('"', from) - from, name));
}

/** The state with the given attributes text put first on its root element. */
inline Bytes withRootAttributes (const Bytes& state, const std::string& attributes)
{
    auto text = chunkText (state);
    return withChunkText (state, text.insert (text.find ("<VornClamp ") + std::strlen ("<VornClamp "), attributes));
}

/** count attributes no plug-in knows: a0="1" a1="1" ... */
inline std::string numberedAttributes (int count)
{
    std::string attributes;
    for (int i = 0; i < count; ++i)
        attributes += "a" + std::to_string (i) + "=\"1\" ";
    return attributes;
}

// The framework's binary tree format, as its reader reads it: a type name
// and its zero byte, counts as compressed ints, values with their own sizes.
inline const std::string privateType = std::string ("JUCEPrivateData") + '\0';

inline std::string compressedInt (uint32_t v)
{
    std::string out (1, '\0');
    while (v > 0)
    {
        out += (char) (v & 0xff);
        v >>= 8;
        ++out[0];
    }
    return out;
}

inline Bytes deeplyNestedTree (size_t levels)
{
    // Each level: a type, no properties, one child.
    const std::string level = std::string ("a") + '\0' + compressedInt (0) + compressedInt (1);
    return bytes (privateType + compressedInt (0) + compressedInt (1) + repeated (level, levels)
                  + "a" + '\0' + compressedInt (0) + compressedInt (0));
}

inline Bytes deeplyNestedArrays (size_t levels)
{
    // Each level: a value of one byte's size marked as an array of one element.
    const std::string level = compressedInt (1) + '\x07' + compressedInt (1);
    return bytes (privateType + compressedInt (1) + "Bypass" + '\0' + repeated (level, levels) + compressedInt (0));
}

inline Bytes hugePropertyCount() { return bytes (privateType + compressedInt (0x7fffffff)); }

inline Bytes hugeArray()
{
    return bytes (privateType + compressedInt (1) + "Bypass" + '\0' + compressedInt (1) + '\x07' + compressedInt (0x7fffffff));
}

} // namespace vornhost
