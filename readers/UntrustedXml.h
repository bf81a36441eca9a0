#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace vorn
{

/** The largest XML text from outside that is read at all. States and
    presets of this plug-in are one or two kilobytes. */
constexpr size_t maxUntrustedXmlBytes = 256 * 1024;

/** The most markup ('<' characters) an XML text from outside may hold. The
    framework's reader recurses once per nesting level, and no element can be
    nested deeper than there are '<' in the text, so this bounds the reader's
    stack whatever the text looks like. States and presets of this plug-in
    hold a few dozen. */
constexpr int maxUntrustedXmlMarkup = 512;

/** The most attributes one element may carry; ours carry at most four. */
constexpr int maxUntrustedXmlAttributes = 64;

/** The longest attribute value, in bytes as written. The framework's reader
    grows a value by each entity reference it meets, so its work on one value
    grows with the value's length times its references. */
constexpr size_t maxUntrustedXmlAttributeBytes = 16 * 1024;

/** The longest name a state or a preset file holds, in characters: the
    only free text either of them has. */
constexpr int maxUntrustedNameLength = 1024;

/** The most entity and character references ('&' characters) in a text. The
    framework's writer writes one reference for each character of a name that
    is not plain printable ASCII, and for nothing else in a state or a preset,
    so the longest name written wholly of such characters holds this many. */
constexpr int maxUntrustedXmlReferences = maxUntrustedNameLength;

/** True when the bytes are XML this plug-in may hand to the framework's
    reader: at most maxUntrustedXmlBytes, valid UTF-8 (an optional byte-order
    mark aside), no document type or entity declarations, within the bounds
    above, and one whole document: the root element closed, nothing but white
    space after it. The text ends at the first zero byte, as the reader sees it. */
bool isAcceptableXmlText (const char* bytes, size_t numBytes);

/** The root element of XML that came from outside (a preset file, a host's
    state chunk), or null when isAcceptableXmlText refuses the bytes or the
    reader finds an error. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* bytes, size_t numBytes);

} // namespace vorn
