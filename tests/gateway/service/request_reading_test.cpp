/*
 * Covers the steps that turn input into settings. ParseQuery and DecodeQueryComponent decode the
 * query string. ReadTtsRequest checks the decoded parameters against the expected credentials and
 * yields either a TtsRequest or the first GatewayError. ParseCommandLine reads the gateway's
 * options. The request tests start from one valid query and change a single parameter, so each
 * refusal comes from that change alone.
 */
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

#include "gateway/service/command_line.h"
#include "gateway/service/query_string.h"
#include "gateway/service/tts_request.h"

namespace shengxia::gateway {
namespace {

TEST(QueryStringTest, DecodesPairsAsFormsEncodeThem) {
  // '+' becomes a space, and pairs split at the first '='. A name without '=' gets an empty value,
  // empty pairs are skipped, and a repeated name keeps its first value. Escapes that are not two
  // hex digits stay as written.
  const auto pairs = ParseQuery(
      "text=%E4%BD%A0%E5%A5%BD+world&voice=Xiaoyun&&flag&a=1=2&text=second&bad=%zz%4&empty=");
  const std::map<std::string, std::string, std::less<>> expected = {
      {"text", "你好 world"}, {"voice", "Xiaoyun"}, {"flag", ""},
      {"a", "1=2"},           {"bad", "%zz%4"},     {"empty", ""},
  };
  EXPECT_EQ(pairs, expected);
  // %2b and %2B both decode to '+', and a lone '%' at the end is kept as written.
  EXPECT_EQ(DecodeQueryComponent("%41%2b%2B%"), "A++%");
  EXPECT_TRUE(ParseQuery("").empty());
}

// Every value differs from its default and the rates sit at their range ends, so ReadsEveryValue
// shows each value was read rather than defaulted.
QueryParameters ValidQuery() {
  return {{"appkey", "key"}, {"token", "secret"},     {"text", "你好"},
          {"format", "wav"}, {"sample_rate", "8000"}, {"voice", "xiaogang"},
          {"volume", "100"}, {"speech_rate", "-500"}, {"pitch_rate", "+500"}};
}

TEST(TtsRequestTest, ReadsEveryValue) {
  // Empty ExpectedCredentials accepts any appkey and token. A leading '+' is accepted, so "+500"
  // reads as 500.
  const auto read = ReadTtsRequest(ValidQuery(), {});
  ASSERT_TRUE(std::holds_alternative<TtsRequest>(read));
  const TtsRequest& request = std::get<TtsRequest>(read);
  EXPECT_EQ(request.text, "你好");
  EXPECT_EQ(request.format, speech::AudioFormat::kWav);
  EXPECT_EQ(request.sample_rate, 8000);
  EXPECT_EQ(request.voice, "xiaogang");
  EXPECT_FALSE(request.engine_voice.language.empty());
  EXPECT_EQ(request.volume, 100);
  EXPECT_EQ(request.speech_rate, -500);
  EXPECT_EQ(request.pitch_rate, 500);
}

// Each case alters one key of ValidQuery. A missing key or an empty token gives kMissingParameter,
// while an empty or blank text is kInvalidParameter. A wrong appkey is 403 and a wrong token 401.
// Values are case-sensitive, so "WAV" is refused, and overflowing integers get the same range
// message. The voice value is left out of its message when it is "声音".
TEST(TtsRequestTest, ReportsTheFirstFaultWithItsStatusAndParameter) {
  const struct {
    const char* name;
    const char* key;
    const char* value;  // nullptr removes the key
    int http_status;
    std::int32_t code;
    std::string message;
  } cases[] = {
      {"no appkey", "appkey", nullptr, 400, error_code::kMissingParameter, "缺少参数 appkey"},
      {"empty token", "token", "", 400, error_code::kMissingParameter, "缺少参数 token"},
      {"wrong appkey", "appkey", "other", 403, error_code::kBadAppkey, "appkey 无效"},
      {"wrong token", "token", "other", 401, error_code::kBadToken, "token 无效或已过期"},
      {"no text", "text", nullptr, 400, error_code::kMissingParameter, "缺少参数 text"},
      {"empty text", "text", "", 400, error_code::kInvalidParameter, "参数 text 不能为空"},
      {"blank text", "text", " \t\xE3\x80\x80", 400, error_code::kInvalidParameter,
       "参数 text 不能为空"},
      {"broken UTF-8", "text", "\xE4\xBD", 400, error_code::kInvalidParameter,
       "参数 text 不是有效的 UTF-8 文本"},
      {"surrogate", "text", "\xED\xA0\x80", 400, error_code::kInvalidParameter,
       "参数 text 不是有效的 UTF-8 文本"},
      {"format", "format", "WAV", 400, error_code::kInvalidParameter,
       "参数 format 的值 \"WAV\" 不受支持，可选 wav、mp3、pcm"},
      {"sample rate", "sample_rate", "24000", 400, error_code::kInvalidParameter,
       "参数 sample_rate 的值 \"24000\" 不受支持，可选 8000、16000"},
      {"voice", "voice", "Nobody", 400, error_code::kInvalidParameter,
       "参数 voice 的值 \"Nobody\" 不是已知的发音人"},
      {"voice not echoed", "voice", "声音", 400, error_code::kInvalidParameter,
       "参数 voice 的值 不是已知的发音人"},
      {"volume high", "volume", "101", 400, error_code::kInvalidParameter,
       "参数 volume 必须是 0 到 100 之间的整数"},
      {"volume negative", "volume", "-1", 400, error_code::kInvalidParameter,
       "参数 volume 必须是 0 到 100 之间的整数"},
      {"rate not integer", "speech_rate", "1.5", 400, error_code::kInvalidParameter,
       "参数 speech_rate 必须是 -500 到 500 之间的整数"},
      {"rate empty", "speech_rate", "", 400, error_code::kInvalidParameter,
       "参数 speech_rate 必须是 -500 到 500 之间的整数"},
      {"pitch low", "pitch_rate", "-501", 400, error_code::kInvalidParameter,
       "参数 pitch_rate 必须是 -500 到 500 之间的整数"},
      {"pitch huge", "pitch_rate", "99999999999", 400, error_code::kInvalidParameter,
       "参数 pitch_rate 必须是 -500 到 500 之间的整数"},
  };
  // Credentials are set here so the wrong-appkey and wrong-token cases can fail at all.
  const ExpectedCredentials expected{"key", "secret"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QueryParameters query = ValidQuery();
    if (c.value == nullptr) {
      query.erase(c.key);
    } else {
      query[c.key] = c.value;
    }
    const auto read = ReadTtsRequest(query, expected);
    ASSERT_TRUE(std::holds_alternative<GatewayError>(read));
    // The whole error is compared, message included, so any change of wording fails the test.
    EXPECT_EQ(std::get<GatewayError>(read), (GatewayError{c.http_status, c.code, c.message}));
  }
}

// Defaults: pcm, 16000 Hz, Xiaoyun, volume 50 and both rates 0.
TEST(TtsRequestTest, LeftOutValuesTakeTheirDefaultsAndAnyCredentialsPassWhenNoneAreSet) {
  const auto read = ReadTtsRequest({{"appkey", "a"}, {"token", "t"}, {"text", "hi"}}, {});
  ASSERT_TRUE(std::holds_alternative<TtsRequest>(read));
  const TtsRequest& request = std::get<TtsRequest>(read);
  EXPECT_EQ(request.format, speech::AudioFormat::kPcm);
  EXPECT_EQ(request.sample_rate, 16000);
  EXPECT_EQ(request.voice, "Xiaoyun");
  EXPECT_EQ(request.volume, 50);
  EXPECT_EQ(request.speech_rate, 0);
  EXPECT_EQ(request.pitch_rate, 0);
}

// `count` copies of `character`.
std::string Repeated(std::string_view character, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += character;
  return text;
}

// Length is counted in code points, not bytes or shown glyphs: 300 four-byte characters, 1200
// bytes, pass, while each combining accent adds one character. The refusal message carries the
// actual count, so a paste of 12345 characters is reported as 12345.
TEST(TtsRequestTest, TakesTextsOfUpToThreeHundredCharactersWholeAndRefusesLongerOnes) {
  const struct {
    const char* name;
    std::string text;
    std::size_t characters;
  } cases[] = {
      {"one ASCII letter", "a", 1},
      {"300 ASCII letters", Repeated("a", 300), 300},
      {"300 Chinese characters", Repeated("字", 300), 300},
      {"300 four-byte characters", Repeated("\xF0\x9F\x98\x80", 300), 300},
      // A combining mark is a character of its own, though it shows with the
      // letter before it.
      {"150 letters with a combining accent", Repeated("e\xCC\x81", 150), 300},
      {"301 ASCII letters", Repeated("a", 301), 301},
      {"300 Chinese characters and a letter", Repeated("字", 300) + "a", 301},
      {"a letter and 300 four-byte characters", "a" + Repeated("\xF0\x9F\x98\x80", 300), 301},
      {"a long paste", Repeated("长", 12345), 12345},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QueryParameters query = ValidQuery();
    query["text"] = c.text;
    const auto read = ReadTtsRequest(query, {});
    if (c.characters <= kMaxTextCharacters) {
      ASSERT_TRUE(std::holds_alternative<TtsRequest>(read));
      EXPECT_EQ(std::get<TtsRequest>(read).text, c.text);
    } else {
      ASSERT_TRUE(std::holds_alternative<GatewayError>(read));
      EXPECT_EQ(std::get<GatewayError>(read),
                (GatewayError{400, error_code::kTextTooLong,
                              "文本过长：共 " + std::to_string(c.characters) +
                                  " 个字符，本网关每次最多合成 300 个字符"}));
    }
  }
}

TEST(TtsRequestTest, RefusesATextHoldingANulWhereverItIs) {
  const GatewayError kNul{400, error_code::kInvalidParameter,
                          "参数 text 含有空字符（%00），无法合成"};
  const struct {
    std::string query;  // after appkey and token
    GatewayError error;
  } cases[] = {
      {"text=%00", kNul},
      {"text=%00hello", kNul},
      {"text=hello%00world", kNul},
      {"text=%E4%BD%A0%E5%A5%BD%00", kNul},
      {"text=%20%00%20", kNul},
      // Before the length: the text is wrong whatever its length.
      {"text=%00" + std::string(400, 'a'), kNul},
      // After the encoding: a text that is not UTF-8 is not read further.
      {"text=%00%FF",
       {400, error_code::kInvalidParameter, "参数 text 不是有效的 UTF-8 文本"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // The query goes through ParseQuery so that %00 reaches ReadTtsRequest as a decoded NUL byte.
    const auto read = ReadTtsRequest(ParseQuery("appkey=a&token=t&" + c.query), {});
    ASSERT_TRUE(std::holds_alternative<GatewayError>(read));
    EXPECT_EQ(std::get<GatewayError>(read), c.error);
  }
  // The NUL is decoded as one byte among the others, not an end of the text.
  EXPECT_EQ(DecodeQueryComponent("a%00b"), std::string("a\0b", 3));
}

TEST(CommandLineTest, ReadsOptionsAndRefusesMistakes) {
  // The options read, or nothing when the command line was refused or asks
  // for the usage.
  const auto options_of = [](const std::vector<std::string>& arguments) {
    // A refused command line and a --help request both come back as nullopt, so only a successful
    // read of options has a value.
    const platform::Result<GatewayCommand> parsed = ParseCommandLine(arguments);
    return parsed && std::holds_alternative<GatewayOptions>(*parsed)
               ? std::optional<GatewayOptions>(std::get<GatewayOptions>(*parsed))
               : std::nullopt;
  };
  const auto read = options_of(
      {"--listen", "0.0.0.0:9000", "--appkey", "k", "--token", "t", "--queue", "2"});
  ASSERT_TRUE(read.has_value());
  const GatewayOptions& options = *read;
  EXPECT_EQ(options.host, "0.0.0.0");
  EXPECT_EQ(options.port, 9000);
  EXPECT_EQ(options.credentials.appkey, "k");
  EXPECT_EQ(options.credentials.token, "t");
  EXPECT_EQ(options.queue_capacity, 2u);

  const auto defaults = options_of({});
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(defaults->host, "127.0.0.1");
  EXPECT_EQ(defaults->port, 18080);
  // With no --token given, the token stays unset.
  EXPECT_FALSE(defaults->credentials.token);

  // Brackets around an IPv6 host are removed, and port 0 is accepted.
  const auto ipv6 = options_of({"--listen", "[::1]:0"});
  ASSERT_TRUE(ipv6.has_value());
  EXPECT_EQ(ipv6->host, "::1");
  EXPECT_EQ(ipv6->port, 0);

  const platform::Result<GatewayCommand> help = ParseCommandLine({"--help"});
  ASSERT_TRUE(help);
  EXPECT_TRUE(std::holds_alternative<ShowUsage>(*help));
  // Refused: an option with no value, an address without a port or without a host, a port above
  // 65535, a queue of zero or not a number, and an unknown option.
  for (const std::vector<std::string>& wrong :
       std::vector<std::vector<std::string>>{{"--listen"},
                                             {"--listen", "localhost"},
                                             {"--listen", "h:70000"},
                                             {"--listen", ":80"},
                                             {"--queue", "0"},
                                             {"--queue", "x"},
                                             {"--verbose"}}) {
    // Labels a failure with the first one or two arguments of the case.
    SCOPED_TRACE(wrong.front() + (wrong.size() > 1 ? " " + wrong[1] : ""));
    EXPECT_FALSE(ParseCommandLine(wrong));
  }
}

}  // namespace
}  // namespace shengxia::gateway
