// The shared utilities: UTF-8, hexadecimal digits, ASCII case, URI pieces and base64.
#include "base/ascii.h"
#include "base/base64.h"
#include "base/hex.h"
#include "base/uri.h"
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace nh {
namespace {

TEST(Utf8, ValidatesAndReplaces) {
    EXPECT_TRUE(isValidUtf8("plain ascii that is longer than eight bytes"));
    EXPECT_TRUE(isValidUtf8("\xf0\x9f\x98\x80 \xe2\x82\xac \xc3\xa9"));
    for (std::string_view bad : {"\x80", "\xc0\x80", "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
        EXPECT_FALSE(isValidUtf8(bad));
    }
    EXPECT_EQ(utf8WithReplacement("a\xffz"), "a\xef\xbf\xbdz");
    // A truncated sequence is one replacement, not one per byte.
    EXPECT_EQ(utf8WithReplacement("/x\xe2\x82/y"), "/x\xef\xbf\xbd/y");
    EXPECT_EQ(utf8WithReplacement("\xc3\xa9"), "\xc3\xa9");
}

TEST(HexDigits, ValuesAndDigits) {
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                                          {'g', -1}, {'G', -1}, {' ', -1}, {'\xc3', -1}, {'/', -1}, {':', -1}};
    for (auto [c, value] : cases) {
        EXPECT_EQ(hexDigitValue(c), value) << c;
        EXPECT_EQ(isHexDigit(c), value >= 0) << c;
    }
    EXPECT_EQ(lowerHexDigit(11), 'b');
    EXPECT_EQ(upperHexDigit(11), 'B');
    EXPECT_EQ(lowerHexDigit(0x1f), 'f');  // higher bits ignored
}

TEST(AsciiCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(asciiLowered("MixedCase.ICS 09 @[`{ \xc3\x89t\xc3\xa9"), "mixedcase.ics 09 @[`{ \xc3\x89t\xc3\xa9");
    EXPECT_TRUE(equalsIgnoringAsciiCase("IN-PROCESS", "in-process"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("\xc3\x89", "\xc3\xa9"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("abc", "abcd"));
    EXPECT_TRUE(startsWithIgnoringAsciiCase("MaIlTo:x", "mailto:"));
    EXPECT_FALSE(startsWithIgnoringAsciiCase("mailt", "mailto:"));
}

TEST(Uri, PercentEscapesAndMailto) {
    std::string out;
    EXPECT_TRUE(appendPercentDecoded(out, "a%2Bb%2fc%00"));
    EXPECT_EQ(out, std::string("a+b/c\0", 6));
    for (std::string_view bad : {"%", "%2", "a%zz", "%2g"}) {
        std::string partial;
        EXPECT_FALSE(appendPercentDecoded(partial, bad)) << bad;
    }
    EXPECT_TRUE(isPercentEscape("x%7e", 1));
    EXPECT_FALSE(isPercentEscape("x%7", 1));
    EXPECT_FALSE(isPercentEscape("x%7e", 0));
    out.clear();
    appendPercentEscape(out, '\xe9');
    appendPercentEscape(out, ' ');
    EXPECT_EQ(out, "%E9%20");
    EXPECT_EQ(mailtoAddressText("MAILTO:Jane%40x"), "Jane%40x");
    EXPECT_EQ(mailtoAddressText("mailto:"), "");
    EXPECT_EQ(mailtoAddressText("mailt"), std::nullopt);
    EXPECT_EQ(mailtoAddressText("urn:mailto:x"), std::nullopt);
}

TEST(Base64, EncodesRfc4648Vectors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string_view("\xff\xfe\xfd\x00", 4), "//79AA=="},
    };
    for (auto [bytes, text] : cases) EXPECT_EQ(base64(bytes), text) << text;
}

}  // namespace
}  // namespace nh
