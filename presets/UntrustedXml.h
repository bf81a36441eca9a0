#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace vorn
{

/** The most markup ('<' characters) an XML text from outside may hold. The
    framework's reader recurses once per nesting level, and no element can be
    nested deeper than there are '<' in the text, so this bounds the reader's
    stack whatever the text looks like. States and presets of this plug-in
    hold a few dozen. */
constexpr int maxUntrustedXmlMarkup = 512;

/** True when the bytes are XML this plug-in may hand to the framework's
    reader: valid UTF-8 (an optional byte-order mark aside), no document type
    or entity declarations, at most maxUntrustedXmlMarkup '<', and one whole
    document: the root element closed, nothing but white space after it.
    The text ends at the first zero byte, as the reader sees it. */
bool isAcceptableXmlText (const char* bytes, size_t numBytes);

/** The root element of XML that came from outside (a preset file, a host's
    state chunk), or null when isAcceptableXmlText refuses the bytes or the
    reader finds an error. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* bytes, size_t numBytes);

} // namespace vorn
