#include "readers/UntrustedXml.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// Name characters as the framework's reader takes them; bytes of UTF-8
// sequences (already checked) count as letters.
bool isNameStart (unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80; }
bool isNameChar (unsigned char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool isHexDigit (unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Walks the whole document as an XML reader must find it well-formed: a
// prolog of white space, declarations and comments, one root element whose
// start and end tags match, attributes each with a name, '=' and one quoted
// value without '<', unique within their element, every '&' a reference to a
// character that may stand in a document, then only white space. Document
// types and entity declarations are refused. The number and length of
// attributes are bounded here.
class DocumentShape
{
public:
    explicit DocumentShape (Text t) : text (t) {}

    bool isOneWholeDocument()
    {
        bool rootSeen = false;

        while (pos < text.size)
        {
            const unsigned char c = text.data[pos];

            if (c == '&')
            {
                if (openNames.empty() || ! skipReference())
                    return false;
                continue;
            }

            if (c != '<')
            {
                if (openNames.empty() && ! isWhitespace (c))
                    return false; // text outside the root
                ++pos;
                continue;
            }

            const bool outside = openNames.empty();

            if (startsWith ("<!--"))
            {
                if ((rootSeen && outside) || ! skipPast ("-->", 4))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (outside || ! skipPast ("]]>", 9))
                    return false;
            }
            else if (startsWith ("<!"))
            {
                return false; // a document type, entity or other declaration
            }
            else if (startsWith ("<?"))
            {
                if (rootSeen || ! outside || ! skipPast ("?>", 2))
                    return false;
            }
            else if (startsWith ("</"))
            {
                if (outside || ! skipEndTag())
                    return false;
            }
            else
            {
                if (rootSeen && outside)
                    return false; // a second root
                if (! skipStartTag())
                    return false;
                rootSeen = true;
            }
        }

        return rootSeen && openNames.empty();
    }

private:
    struct Name
    {
        size_t start, size;
    };

    bool startsWith (const char* s) const
    {
        const size_t n = std::strlen (s);
        return text.size - pos >= n && std::memcmp (text.data + pos, s, n) == 0;
    }

    bool sameName (Name a, Name b) const
    {
        return a.size == b.size && std::memcmp (text.data + a.start, text.data + b.start, a.size) == 0;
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

    bool skipWhitespace()
    {
        const size_t start = pos;
        while (pos < text.size && isWhitespace (text.data[pos]))
            ++pos;
        return pos > start;
    }

    bool readName (Name& name)
    {
        if (pos >= text.size || ! isNameStart (text.data[pos]))
            return false;

        name.start = pos;
        while (pos < text.size && isNameChar (text.data[pos]))
            ++pos;
        name.size = pos - name.start;
        return true;
    }

    bool expect (unsigned char c)
    {
        if (pos >= text.size || text.data[pos] != c)
            return false;
        ++pos;
        return true;
    }

    // A character reference must name a character a string can hold: the
    // framework's writer writes one for every character but plain printable
    // ASCII, control characters included, and what it writes must read back.
    static bool isLegalCharacter (unsigned long code)
    {
        return code >= 1 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
    }

    // "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#<decimal>;" or "&#x<hex>;".
    bool skipReference()
    {
        for (const char* entity : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        {
            if (startsWith (entity))
            {
                pos += std::strlen (entity);
                return true;
            }
        }

        if (! startsWith ("&#"))
            return false;

        pos += 2;
        const bool hex = pos < text.size && text.data[pos] == 'x';
        if (hex)
            ++pos;

        unsigned long code = 0;
        size_t digits = 0;

        while (pos < text.size && (hex ? isHexDigit (text.data[pos]) : (text.data[pos] >= '0' && text.data[pos] <= '9')))
        {
            const unsigned char d = text.data[pos++];
            const unsigned value = d <= '9' ? (unsigned) (d - '0') : (unsigned) ((d | 0x20) - 'a' + 10);
            code = code * (hex ? 16u : 10u) + value;
            if (++digits > 7 || code > 0x10ffff)
                return false;
        }

        return digits > 0 && expect (';') && isLegalCharacter (code);
    }

    bool skipStartTag()
    {
        ++pos; // '<'
        Name name {};
        if (! readName (name))
            return false;

        Name attributes[maxUntrustedXmlAttributes];
        int numAttributes = 0;

        for (;;)
        {
            const bool separated = skipWhitespace();

            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }

            if (expect ('>'))
            {
                openNames.push_back (name);
                return true;
            }

            Name attribute {};
            if (! separated || ! readName (attribute))
                return false;

            for (int i = 0; i < numAttributes; ++i)
                if (sameName (attributes[i], attribute))
                    return false;

            if (numAttributes == maxUntrustedXmlAttributes)
                return false;
            attributes[numAttributes++] = attribute;

            skipWhitespace();
            if (! expect ('='))
                return false;
            skipWhitespace();

            if (pos >= text.size || (text.data[pos] != '"' && text.data[pos] != '\''))
                return false;

            const unsigned char quote = text.data[pos++];
            const size_t valueStart = pos;

            while (pos < text.size && text.data[pos] != quote)
            {
                if (text.data[pos] == '<')
                    return false;
                if (text.data[pos] == '&')
                {
                    if (! skipReference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            if (pos >= text.size || pos - valueStart > maxUntrustedXmlAttributeBytes)
                return false;
            ++pos; // the closing quote
        }
    }

    bool skipEndTag()
    {
        pos += 2; // "</"
        Name name {};
        if (! readName (name) || ! sameName (name, openNames.back()))
            return false;

        skipWhitespace();
        if (! expect ('>'))
            return false;

        openNames.pop_back();
        return true;
    }

    Text text;
    size_t pos = 0;
    std::vector<Name> openNames;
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
