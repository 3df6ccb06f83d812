/*
 * Checks how a synthesis request becomes a GET URL. BuildRequestUrl puts nine parameters after the
 * gateway's service path in a fixed order. The text is converted from code page 936 to UTF-8 and
 * escaped by PercentEncode, so only letters and digits stay literal, while the credentials get a
 * lighter escaping. ConvertToUtf8, PercentEncode and EncodeTextForUrl are also checked on their
 * own, including a randomized round trip and an output area too small for the result.
 */
#include "synthesis/request_url.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/cp936_codec.h"

namespace shengxia::synthesis {
namespace {

constexpr std::string_view kGateway = "tts.gateway.test";

// Baseline whose values are all letters and digits, so none of them is escaped and any change a
// case makes shows in its fragment.
SynthesisParameters Typical() {
  return {.appkey = "key",
          .token = "tok",
          .text = "hi",
          .format = "mp3",
          .sample_rate = "16000",
          .voice = "Xiaoyun",
          .volume = 50,
          .speech_rate = 0,
          .pitch_rate = 0};
}

TEST(BuildRequestUrl, ComposesTheNineParametersInOrder) {
  EXPECT_EQ(BuildRequestUrl(Typical(), kGateway),
            "https://tts.gateway.test/stream/v1/tts?appkey=key&token=tok&text=hi&format=mp3"
            "&sample_rate=16000&voice=Xiaoyun&volume=50&speech_rate=0&pitch_rate=0");
}

// Each case is checked by substring, so fragments include the neighbouring '&', '?' or parameter
// names to tie a value to its parameter.
struct UrlCase {
  const char* name;
  SynthesisParameters parameters;
  std::string expected_fragment;
};

TEST(BuildRequestUrl, EncodesTheTextAndTheCredentials) {
  // Copies the baseline and applies one edit, so each case differs from Typical() only in the
  // fields its lambda sets.
  auto with = [](auto change) {
    SynthesisParameters parameters = Typical();
    change(parameters);
    return parameters;
  };
  // Text escapes space as '+' and every mark, '-', '.' and '~' included. appkey and token keep
  // '-', '_', '.' and '~' and escape space as %20, and voice goes in unescaped. A lone lead byte
  // 0x81 becomes EF BF BD, the UTF-8 replacement character.
  const UrlCase cases[] = {
      {"empty text", with([](auto& p) { p.text = ""; }), "&text=&format="},
      {"mixed Chinese and ASCII", with([](auto& p) { p.text = "\xC4\xE3\xBA\xC3 world-1.txt~"; }),
       "&text=%E4%BD%A0%E5%A5%BD+world%2D1%2Etxt%7E&"},
      {"line break and tab", with([](auto& p) { p.text = "a\r\nb\tc"; }),
       "&text=a%0D%0Ab%09c&"},
      {"three spaces", with([](auto& p) { p.text = "   "; }), "&text=+++&"},
      {"invalid code page 936 bytes", with([](auto& p) { p.text = "x\x81"; }),
       "&text=x%EF%BF%BD&"},
      {"negative rates", with([](auto& p) { p.speech_rate = -120; p.pitch_rate = -500; }),
       "&speech_rate=-120&pitch_rate=-500"},
      {"letters and digits in the credentials stay as they are",
       with([](auto& p) { p.appkey = "AbC123"; p.token = "f00dBEEF"; }),
       "?appkey=AbC123&token=f00dBEEF&text=hi&"},
      {"appkey with ampersand and space", with([](auto& p) { p.appkey = "a&b c"; }),
       "?appkey=a%26b%20c&token=tok&"},
      {"token with reserved characters, voice unescaped",
       with([](auto& p) { p.token = "t=+%#"; p.voice = "V\xC4\xE3"; }),
       "&token=t%3D%2B%25%23&text=hi&format=mp3&sample_rate=16000&voice=V\xC4\xE3&"},
      {"unreserved marks stay in credentials", with([](auto& p) { p.token = "a-b_c.d~e"; }),
       "&token=a-b_c.d~e&"},
      {"a code page 936 credential goes as percent-encoded UTF-8",
       with([](auto& p) { p.appkey = "\xC4\xE3"; }), "?appkey=%E4%BD%A0&"},
      {"extreme integers",
       with([](auto& p) { p.volume = INT32_MIN; p.speech_rate = INT32_MAX; }),
       "&volume=-2147483648&speech_rate=2147483647&"},
  };
  for (const auto& c : cases) {
    const std::string url = BuildRequestUrl(c.parameters, kGateway);
    EXPECT_NE(url.find(c.expected_fragment), std::string::npos)
        << c.name << "\n  url: " << url << "\n  expected to contain: " << c.expected_fragment;
  }
}

TEST(BuildRequestUrl, EndsWithTheLastValue) {
  const std::string url = BuildRequestUrl(Typical(), kGateway);
  const std::string tail =
      "format=mp3&sample_rate=16000&voice=Xiaoyun&volume=50&speech_rate=0&pitch_rate=0";
  // Guards the subtraction below, which would wrap around if the URL were shorter than the tail;
  // the tail shows no separator follows pitch_rate's value.
  ASSERT_GE(url.size(), tail.size());
  EXPECT_EQ(url.substr(url.size() - tail.size()), tail);
}

// The zero byte is appended to non-empty output only. One byte 'A' gives two bytes, and a two-byte
// code page 936 character gives three UTF-8 bytes plus the zero.
TEST(ConvertToUtf8, AddsOneZeroByteExceptForEmptyText) {
  EXPECT_EQ(ConvertToUtf8(""), platform::Bytes{});
  EXPECT_EQ(ConvertToUtf8("A"), (platform::Bytes{'A', 0}));
  EXPECT_EQ(ConvertToUtf8("\xC4\xE3"), (platform::Bytes{0xE4, 0xBD, 0xA0, 0}));
}

// PercentEncode writes into a caller's char area and returns the count written, not counting the
// zero byte it puts after that count.
TEST(PercentEncode, KeepsOnlyAsciiLettersAndDigits) {
  struct Case {
    std::string input;
    std::string expected;
  } const cases[] = {
      {"AZaz09", "AZaz09"},
      {" ", "+"},
      {"-._~*", "%2D%2E%5F%7E%2A"},
      {std::string("\0\x7F\x80\xFF", 4), "%00%7F%80%FF"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Each input byte can take three characters, plus one for the zero byte. Prefilling with 'X'
    // proves area[written] was really overwritten.
    std::string area(3 * c.input.size() + 1, 'X');
    const std::size_t written = PercentEncode(platform::AsBytes(c.input), area);
    EXPECT_EQ(written, c.expected.size()) << c.expected;
    EXPECT_EQ(area.substr(0, written), c.expected);
    EXPECT_EQ(area[written], '\0');
  }
}

// Random code page 936 input: the parameter value uses only URL-safe
// characters and decodes back to the text's UTF-8 form.
TEST(EncodeTextForUrl, DecodesBackToTheUtf8OfAnyInput) {
  // Inverts the encoding: '+' back to space and %XX back to the byte, reading the two hex digits
  // with std::stoi in base 16.
  const auto decode = [](const std::string& encoded) {
    std::string bytes;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      if (encoded[i] == '+') {
        bytes += ' ';
      } else if (encoded[i] == '%') {
        bytes += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        bytes += encoded[i];
      }
    }
    return bytes;
  };
  // A fixed seed makes the 5000 rounds of 1 to 30 random bytes the same on every run, so a failure
  // can be reproduced.
  std::mt19937 random(4);
  std::uniform_int_distribution<int> byte(0, 255), length(1, 30);
  for (int round = 0; round < 5000; ++round) {
    std::string text(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : text) c = static_cast<char>(byte(random));
    const std::string encoded = EncodeTextForUrl(text);
    ASSERT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789+%"),
              std::string::npos);
    ASSERT_EQ(decode(encoded), platform::Cp936ToUtf8(text));
  }
}

TEST(PercentEncode, RefusesAnAreaThatIsTooSmall) {
  std::string area(6, 'X');  // "%E4%BD" fits, the zero byte does not
  EXPECT_EQ(PercentEncode(platform::AsBytes("\xE4\xBD"), area), 0u);
  EXPECT_EQ(area[0], '\0');
  // An empty area cannot even take the zero byte, so the result is 0 and nothing is written.
  EXPECT_EQ(PercentEncode(platform::AsBytes("a"), std::span<char>()), 0u);
}

}  // namespace
}  // namespace shengxia::synthesis
