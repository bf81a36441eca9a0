#include "readers/UntrustedXml.h"

#include <algorithm>
#include <cstring>

namespace vorn
{
namespace
{
struct Text
{
    const unsigned char* data;
    size_t size;
};

// The bytes the reader will see: after a UTF-8 byte-order mark, up to the
// first zero byte.
Text visibleText (const char* bytes, size_t numBytes)
{
    auto* p = reinterpret_cast<const unsigned char*> (bytes);

    if (p == nullptr)
        return { nullptr, 0 };

    if (numBytes >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
    {
        p += 3;
        numBytes -= 3;
    }

    // Only as far as a text could be read at all: one byte more than the
    // bound tells a text that is too long.
    numBytes = std::min (numBytes, maxUntrustedXmlBytes + 1);

    if (const void* zero = std::memchr (p, 0, numBytes))
        numBytes = (size_t) (static_cast<const unsigned char*> (zero) - p);

    return { p, numBytes };
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no sequence cut short by the end of the text.
bool isValidUtf8 (Text t)
{
    for (size_t i = 0; i < t.size;)
    {
        const unsigned char c = t.data[i];

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t length = 0;
        unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte

        if (c >= 0xc2 && c <= 0xdf)      { length = 2; }
        else if (c == 0xe0)              { length = 3; low = 0xa0; }
        else if (c >= 0xe1 && c <= 0xec) { length = 3; }
        else if (c == 0xed)              { length = 3; high = 0x9f; }
        else if (c >= 0xee && c <= 0xef) { length = 3; }
        else if (c == 0xf0)              { length = 4; low = 0x90; }
        else if (c >= 0xf1 && c <= 0xf3) { length = 4; }
        else if (c == 0xf4)              { length = 4; high = 0x8f; }
        else                             return false;

        if (t.size - i < length)
            return false;

        if (t.data[i + 1] < low || t.data[i + 1] > high)
            return false;

        for (size_t k = 2; k < length; ++k)
            if (t.data[i + k] < 0x80 || t.data[i + k] > 0xbf)
                return false;

        i += length;
    }

    return true;
}

bool countWithinBound (Text t, unsigned char c, int bound)
{
    size_t count = 0;

    for (size_t i = 0; i < t.size; ++i)
        if (t.data[i] == c && ++count > (size_t) bound)
            return false;

    return true;
}

bool isWhitespace (unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks the markup of the document: a prolog of white space, declarations
// and comments, one root element and its content, then only white space.
// It does not check names or attributes (the reader does); it finds where
// the root ends, and refuses declarations of document types and entities.
class DocumentShape
{
public:
    explicit DocumentShape (Text t) : text (t) {}

    bool isOneWholeDocument()
    {
        bool rootSeen = false;
        int depth = 0;

        while (pos < text.size)
        {
            const unsigned char c = text.data[pos];

            if (c != '<')
            {
                if (depth == 0 && ! isWhitespace (c))
                    return false; // text outside the root
                ++pos;
                continue;
            }

            if (startsWith ("<!--"))
            {
                if ((rootSeen && depth == 0) || ! skipPast ("-->", 4))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (depth == 0 || ! skipPast ("]]>", 9))
                    return false;
            }
            else if (startsWith ("<!"))
            {
                return false; // a document type, entity or other declaration
            }
            else if (startsWith ("<?"))
            {
                if (rootSeen && depth == 0)
                    return false;
                if (! skipPast ("?>", 2))
                    return false;
            }
            else if (startsWith ("</"))
            {
                if (depth == 0 || ! skipPast (">", 2))
                    return false;
                --depth;
            }
            else
            {
                if (rootSeen && depth == 0)
                    return false; // a second root
                bool selfClosing = false;
                if (! skipStartTag (selfClosing))
                    return false;
                rootSeen = true;
                if (! selfClosing)
                    ++depth;
            }
        }

        return rootSeen && depth == 0;
    }

private:
    bool startsWith (const char* s) const
    {
        const size_t n = std::strlen (s);
        return text.size - pos >= n && std::memcmp (text.data + pos, s, n) == 0;
    }

    // Moves past the first end after the opening of given length; false
    // when the text ends first.
    bool skipPast (const char* end, size_t openingLength)
    {
        const size_t n = std::strlen (end);

        for (size_t i = pos + openingLength; i + n <= text.size; ++i)
        {
            if (std::memcmp (text.data + i, end, n) == 0)
            {
                pos = i + n;
                return true;
            }
        }

        return false;
    }

    // A start tag ends at the first '>' outside a quoted attribute value.
    // Every attribute has one quoted value: their number and lengths are
    // bounded here.
    bool skipStartTag (bool& selfClosing)
    {
        unsigned char quote = 0;
        size_t valueStart = 0;
        int numValues = 0;

        for (size_t i = pos + 1; i < text.size; ++i)
        {
            const unsigned char c = text.data[i];

            if (quote != 0)
            {
                if (c == quote)
                {
                    quote = 0;
                    if (i - valueStart > maxUntrustedXmlAttributeBytes)
                        return false;
                }
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
                valueStart = i + 1;
                if (++numValues > maxUntrustedXmlAttributes)
                    return false;
            }
            else if (c == '>')
            {
                selfClosing = text.data[i - 1] == '/';
                pos = i + 1;
                return true;
            }
        }

        return false;
    }

    Text text;
    size_t pos = 0;
};
} // namespace

bool isAcceptableXmlText (const char* bytes, size_t numBytes)
{
    const auto text = visibleText (bytes, numBytes);

    return text.size > 0
        && text.size <= maxUntrustedXmlBytes
        && isValidUtf8 (text)
        && countWithinBound (text, '<', maxUntrustedXmlMarkup)
        && countWithinBound (text, '&', maxUntrustedXmlReferences)
        && DocumentShape (text).isOneWholeDocument();
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* bytes, size_t numBytes)
{
    if (! isAcceptableXmlText (bytes, numBytes))
        return {};

    const auto text = visibleText (bytes, numBytes);
    juce::XmlDocument document (juce::String::fromUTF8 (reinterpret_cast<const char*> (text.data), (int) text.size));
    auto root = document.getDocumentElement();

    if (root == nullptr || document.getLastParseError().isNotEmpty())
        return {};

    return root;
}

} // namespace vorn
