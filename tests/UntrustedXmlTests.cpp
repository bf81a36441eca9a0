// What the checks for XML from outside let through to the framework's reader.

#include "readers/UntrustedXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct XmlCase
{
    const char* what;
    std::string text;
    bool accepted;
};

std::string repeated (const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

TEST (UntrustedXml, AcceptsWholeDocumentsAndRefusesTheRest)
{
    const XmlCase cases[] = {
        { "a saved state", declaration + "<VornClamp presetName=\"Init\"><PARAM id=\"input_1\" value=\"5.0\"/></VornClamp>", true },
        { "a preset with comments and trailing space", "<!-- mine -->\n<VornwellPreset name=\"a &gt; b\">\n  <PARAM id=\"x\" value=\"1\"/>\n</VornwellPreset>\n\n", true },
        { "a byte-order mark and non-ASCII names", "\xef\xbb\xbf<VornwellPreset name=\"Basse \xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb8\"/>", true },
        { "a quoted '>' in an attribute", "<VornClamp presetName=\"a>b\"/>", true },
        { "CDATA with markup inside", "<a><![CDATA[<b>]]></a>", true },
        { "text ends at the first zero byte", std::string ("<a/>\0<<<", 8), true },

        { "empty", "", false },
        { "only white space", "  \n", false },
        { "internal DTD with a recursive entity", "<!DOCTYPE x [<!ENTITY a \"&a;&a;\">]><VornClamp/>", false },
        { "entity declared inside the root", "<a><!ENTITY b \"c\"></a>", false },
        { "cut inside the root's start tag", declaration + "<VornClamp presetName=\"In", false },
        { "cut inside an entry", "<VornClamp><PARAM id=\"input_1\" val", false },
        { "root never closed", "<VornClamp><PARAM id=\"input_1\" value=\"5\"/>", false },
        { "text after the root", "<a/>junk", false },
        { "a second root", "<a/><b/>", false },
        { "a comment after the root", "<a/><!-- x -->", false },
        { "text before the root", "x<a/>", false },
        { "a close tag first", "</a><a/>", false },
        { "lone lead byte at the end", "<VornClamp>a\xf7", false },
        { "cut multi-byte sequence", "<a b=\"\xe2\x82\"/>", false },
        { "overlong encoding", "<a b=\"\xc0\xbc\"/>", false },
        { "encoded surrogate", "<a b=\"\xed\xa0\x80\"/>", false },
        { "above U+10FFFF", "<a b=\"\xf4\x90\x80\x80\"/>", false },
        { "UTF-16", std::string ("\xff\xfe<\0a\0/\0>\0", 10), false },
        { "quote in a closing tag, then deep nesting", "<r><b></b\">" + repeated ("<a>", 20000), false },
        { "deep nesting, closed", repeated ("<a>", 600) + repeated ("</a>", 600), false },
        { "nesting at the bound", repeated ("<a>", 256) + repeated ("</a>", 256), true },

        { "an unquoted attribute", "<VornClamp a=1 presetName=\"x\"/>", false },
        { "an attribute value in other quotes", "<a b=xyx/>", false },
        { "an attribute without a value", "<VornClamp a presetName=\"x\"/>", false },
        { "attributes not apart", "<VornClamp a=\"1\"b=\"2\"/>", false },
        { "the same attribute twice", "<VornClamp a=\"1\" a=\"2\"/>", false },
        { "a '<' in an attribute", "<VornClamp a=\"<\"/>", false },
        { "a name that starts with a digit", "<1a/>", false },
        { "a closing tag of another element", "<a><b></a></b>", false },
        { "a bare '&'", "<a b=\"x & y\"/>", false },
        { "an unknown entity", "<a>&nbsp;</a>", false },
        { "a reference to nothing", "<a>&#0;</a>", false },
        { "a reference past U+10FFFF", "<a b=\"&#x110000;\"/>", false },
        { "a reference without its ';'", "<a b=\"&#65\"/>", false },
        { "every reference the writer writes", "<a b=\"&amp;&lt;&gt;&quot;&apos;&#1;&#10;&#252;&#128512;&#x20AC;\">&amp;</a>", true },
        { "references at the bound", "<a b=\"" + repeated ("&#252;", vorn::maxUntrustedXmlReferences) + "\"/>", true },
        { "at the size bound", "<a>" + std::string (vorn::maxUntrustedXmlBytes - 7, ' ') + "</a>", true },
        { "over the size bound", "<a>" + std::string (vorn::maxUntrustedXmlBytes - 6, ' ') + "</a>", false },
        { "attributes at the bound", "<a" + repeated (" a", 1) + "=\"1\"" + [] { std::string s; for (int i = 1; i < vorn::maxUntrustedXmlAttributes; ++i) s += " b" + std::to_string (i) + "=\"1\""; return s; }() + "/>", true },
        { "attributes over the bound", "<a" + [] { std::string s; for (int i = 0; i <= vorn::maxUntrustedXmlAttributes; ++i) s += " b" + std::to_string (i) + "=\"1\""; return s; }() + "/>", false },
        { "an attribute at the length bound", "<a b=\"" + std::string (vorn::maxUntrustedXmlAttributeBytes, 'x') + "\"/>", true },
        { "an attribute over the length bound", "<a b=\"" + std::string (vorn::maxUntrustedXmlAttributeBytes + 1, 'x') + "\"/>", false },
        { "references over the bound", "<a b=\"" + repeated ("&#252;", vorn::maxUntrustedXmlReferences + 1) + "\"/>", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (vorn::isAcceptableXmlText (c.text.data(), c.text.size()), c.accepted) << c.what;
        EXPECT_EQ (vorn::parseUntrustedXml (c.text.data(), c.text.size()) != nullptr, c.accepted) << c.what;
    }
}

TEST (UntrustedXml, ParsesWhatItAccepts)
{
    EXPECT_EQ (vorn::parseUntrustedXml (nullptr, 10), nullptr);

    const std::string good = "<VornwellPreset name=\"x\"><PARAM id=\"a\" value=\"1\"/></VornwellPreset>";
    auto root = vorn::parseUntrustedXml (good.data(), good.size());
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasTagName ("VornwellPreset"));
    EXPECT_EQ (root->getNumChildElements(), 1);
}
} // namespace
