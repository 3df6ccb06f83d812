// Parse and serialize throughput of our JSON document library against three
// peers (RapidJSON DOM, nlohmann ordered_json, Qt's QJsonDocument) on three
// well-known real-world documents, plus the memory each parsed document
// holds per input byte; deep copy and merge against nlohmann.
//
// Data: twitter.json, citm_catalog.json and canada.json from the folder in
// SHENGXIA_BENCH_DATA (the current directory when it is unset). A missing
// file skips its benchmarks with an error.
//
// Every throughput is counted in bytes of the UTF-8 file, whatever form the
// library reads or writes, so all MB/s figures compare directly. Inputs in
// our two forms (UTF-16, code page 936) are converted before timing; every
// parsed document is built and destroyed inside the timed loop, for all
// libraries alike. Serializers run on a document parsed once beforehand.
//
// Memory benchmarks (Memory/...) report counters only, their time is one
// parse and means nothing:
//   heap_per_input_byte  bytes in use on the C heap (mallinfo2: uordblks +
//                        hblkhd, chunk overheads included) after parsing
//                        minus before, while the document is alive;
//   pool_per_input_byte  ours only: the document pool's HeapBytes() (the heap
//                        figure is left out for ours, as its pools reuse
//                        cached blocks that the heap counted before).
// Both are divided by the UTF-8 file size. Small chunks that glibc keeps in
// its per-thread cache count as in use, so libraries making many small
// allocations can read a few percent apart depending on heap history;
// GLIBC_TUNABLES=glibc.malloc.tcache_count=0 removes that effect.
//
// glibc gives the top of the heap back to the system when a large document
// is freed, so a library that allocates a lot per document also pays for
// page faults on every parse. To compare without that cost, keep the heap
// warm: GLIBC_TUNABLES=glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=33554432
//
// Run from a release build, for example (one line):
//   SHENGXIA_BENCH_DATA=path/to/bench-data build/bench/bench/json_bench
//     --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "json/json_document.h"
#include "json/node_ops.h"
#include "json/node_pool.h"
#include "platform/text/cp936_codec.h"
#include "platform/text/utf_codec.h"

namespace {

using shengxia::json::JsonDocument;
using shengxia::json::JsonHandle;
using shengxia::json::ParseStatus;
namespace parse_code = shengxia::json::parse_code;

// One input file in every form the libraries read, converted once.
struct Input {
  bool loaded = false;
  std::string error;
  std::string utf8;
  std::u16string utf16;  // for our wide form
  std::string cp936;     // for our text form
  std::int64_t size() const { return static_cast<std::int64_t>(utf8.size()); }
};

std::string DataDirectory() {
  const char* variable = std::getenv("SHENGXIA_BENCH_DATA");
  return variable != nullptr && *variable != '\0' ? variable : ".";
}

const Input& LoadInput(const std::string& file) {
  static std::map<std::string, Input> cache;
  Input& input = cache[file];
  if (input.loaded || !input.error.empty()) {
    return input;
  }
  const std::string path = DataDirectory() + "/" + file;
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream content;
  if (!stream || !(content << stream.rdbuf()) || content.str().empty()) {
    input.error = "cannot read " + path + " (set SHENGXIA_BENCH_DATA to the data folder)";
    return input;
  }
  input.utf8 = std::move(content).str();
  input.utf16 = shengxia::platform::Utf8ToUtf16(input.utf8);
  input.cp936 = shengxia::platform::Utf8ToCp936(input.utf8);
  input.loaded = true;
  return input;
}

// The input read by the benchmark's setup; nullptr after SkipWithError.
const Input* InputFor(benchmark::State& state, const std::string& file) {
  const Input& input = LoadInput(file);
  if (!input.loaded) {
    state.SkipWithError(input.error.c_str());
    return nullptr;
  }
  return &input;
}

// Bytes in use on the C heap, mapped chunks included.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// --- The libraries, each behind the same small set of operations.

bool ParseOursWide(const Input& input, JsonDocument& document) {
  ParseStatus status;
  document.ParseWide(input.utf16, {}, &status);
  return status.code == parse_code::kOk;
}

bool ParseOursText(const Input& input, JsonDocument& document) {
  ParseStatus status;
  document.Parse(input.cp936, {}, &status);
  return status.code == parse_code::kOk;
}

bool ParseRapid(const Input& input, rapidjson::Document& document) {
  document.Parse(input.utf8.data(), input.utf8.size());
  return !document.HasParseError();
}

bool ParseNlohmann(const Input& input, nlohmann::ordered_json& document) {
  // Without exceptions: a failed parse gives a "discarded" value.
  document = nlohmann::ordered_json::parse(input.utf8.data(),
                                           input.utf8.data() + input.utf8.size(), nullptr, false);
  return !document.is_discarded();
}

bool ParseQt(const Input& input, QJsonDocument& document) {
  // fromRawData wraps the bytes without copying them.
  const QByteArray bytes = QByteArray::fromRawData(input.utf8.data(),
                                                   static_cast<qsizetype>(input.utf8.size()));
  QJsonParseError error;
  document = QJsonDocument::fromJson(bytes, &error);
  return error.error == QJsonParseError::NoError && !document.isNull();
}

std::string WriteRapid(const rapidjson::Document& document) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Equal JSON values: members compared by name, numbers within a relative
// 1e-14 (RapidJSON's default, fast number parse may be off in the last bits
// of a double). With `ignore_cr`, carriage returns in strings are skipped:
// our parser stores a decoded \n as CR LF.
bool SameValue(const rapidjson::Value& a, const rapidjson::Value& b, bool ignore_cr) {
  if (a.IsNumber() && b.IsNumber()) {
    if (!a.IsDouble() && !b.IsDouble()) return a == b;
    const double x = a.GetDouble();
    const double y = b.GetDouble();
    return x == y || std::fabs(x - y) <= 1e-14 * std::max(std::fabs(x), std::fabs(y));
  }
  if (a.GetType() != b.GetType()) return false;
  if (a.IsString()) {
    std::string_view x(a.GetString(), a.GetStringLength());
    std::string_view y(b.GetString(), b.GetStringLength());
    if (!ignore_cr) return x == y;
    const auto without_cr = [](std::string_view text) {
      std::string result;
      for (const char c : text) {
        if (c != '\r') result += c;
      }
      return result;
    };
    return without_cr(x) == without_cr(y);
  }
  if (a.IsArray()) {
    if (a.Size() != b.Size()) return false;
    for (rapidjson::SizeType i = 0; i < a.Size(); ++i) {
      if (!SameValue(a[i], b[i], ignore_cr)) return false;
    }
    return true;
  }
  if (a.IsObject()) {
    if (a.MemberCount() != b.MemberCount()) return false;
    for (const auto& member : a.GetObject()) {
      const auto found = b.FindMember(member.name);
      if (found == b.MemberEnd() || !SameValue(member.value, found->value, ignore_cr)) {
        return false;
      }
    }
    return true;
  }
  return a == b;  // null, true, false
}

// True when `utf8` is JSON equal to the input file: the serializers' output
// is checked with it.
bool SameAsInput(const Input& input, const std::string& utf8, bool ignore_cr = false) {
  rapidjson::Document expected, actual;
  expected.Parse<rapidjson::kParseFullPrecisionFlag>(input.utf8.data(), input.utf8.size());
  actual.Parse<rapidjson::kParseFullPrecisionFlag>(utf8.data(), utf8.size());
  return !expected.HasParseError() && !actual.HasParseError() &&
         SameValue(expected, actual, ignore_cr);
}

// --- Parse

template <typename Document, bool (*ParseInto)(const Input&, Document&)>
void Parse(benchmark::State& state, const std::string& file) {
  const Input* input = InputFor(state, file);
  if (input == nullptr) return;
  {
    Document check;
    if (!ParseInto(*input, check)) {
      state.SkipWithError("parse failed");
      return;
    }
  }
  for (auto _ : state) {
    Document document;
    const bool ok = ParseInto(*input, document);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * input->size());
}

// --- Serialize. Each writer's output is checked against the input first.

void SerializeOursWide(benchmark::State& state, const std::string& file) {
  const Input* input = InputFor(state, file);
  if (input == nullptr) return;
  JsonDocument document;
  if (!ParseOursWide(*input, document)) {
    state.SkipWithError("parse failed");
    return;
  }
  const std::u16string check = document.ToTextWide();
  if (!SameAsInput(*input, shengxia::platform::Utf16ToUtf8(check), /*ignore_cr=*/true)) {
    state.SkipWithError("output differs from the input");
    return;
  }
  for (auto _ : state) {
    std::u16string text = document.ToTextWide();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * input->size());
  state.counters["output_units"] = static_cast<double>(check.size());
}

void SerializeOursText(benchmark::State& state, const std::string& file) {
  const Input* input = InputFor(state, file);
  if (input == nullptr) return;
  JsonDocument document;
  if (!ParseOursWide(*input, document)) {
    state.SkipWithError("parse failed");
    return;
  }
  // Code page 936 cannot hold every character of the input, so the text
  // form is checked against the wide form converted.
  const std::string check = document.ToText();
  if (check.empty() || check != shengxia::platform::Utf16ToCp936(document.ToTextWide())) {
    state.SkipWithError("text form differs from the wide form");
    return;
  }
  for (auto _ : state) {
    std::string text = document.ToText();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * input->size());
  state.counters["output_bytes"] = static_cast<double>(check.size());
}

void SerializeRapid(benchmark::State& state, const std::string& file) {
  const Input* input = InputFor(state, file);
  if (input == nullptr) return;
  rapidjson::Document document;
  if (!ParseRapid(*input, document)) {
    state.SkipWithError("parse failed");
    return;
  }
  const std::string check = WriteRapid(document);
  if (!SameAsInput(*input, check)) {
    state.SkipWithError("output differs from the input");
    return;
  }
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(state.iterations() * input->size());
  state.counters["output_bytes"] = static_cast<double>(check.size());
}

void SerializeNlohmann(benchmark::State& state, const std::string& file) {
  const Input* input = InputFor(state, file);
  if (input == nullptr) return;
  nlohmann::ordered_json document;
  if (!ParseNlohmann(*input, document)) {
    state.SkipWithError("parse failed");
    return;
  }
  const std::string check = document.dump();
  if (!SameAsInput(*input, check)) {
    state.SkipWithError("output differs from the input");
    return;
  }
  for (auto _ : state) {
    std::string text = document.dump();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * input->size());
  state.counters["output_bytes"] = static_cast<double>(check.size());
}

void SerializeQt(benchmark::State& state, const std::string& file) {
  const Input* input = InputFor(state, file);
  if (input == nullptr) return;
  QJsonDocument document;
  if (!ParseQt(*input, document)) {
    state.SkipWithError("parse failed");
    return;
  }
  const QByteArray check = document.toJson(QJsonDocument::Compact);
  if (!SameAsInput(*input, check.toStdString())) {
    state.SkipWithError("output differs from the input");
    return;
  }
  for (auto _ : state) {
    QByteArray text = document.toJson(QJsonDocument::Compact);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * input->size());
  state.counters["output_bytes"] = static_cast<double>(check.size());
}

// --- Deep copy of a whole parsed document, destroyed again in the loop.
// Ours formats every number's text anew, as a copy must.

void CopyOurs(benchmark::State& state, const std::string& file) {
  const Input* input = InputFor(state, file);
  if (input == nullptr) return;
  JsonDocument document;
  if (!ParseOursWide(*input, document)) {
    state.SkipWithError("parse failed");
    return;
  }
  {
    const JsonHandle check = document.DeepCopy();
    const bool same = SameAsInput(*input, shengxia::platform::Utf16ToUtf8(check.ToTextWide()),
                                  /*ignore_cr=*/true);
    shengxia::json::DiscardTree(check.GetNode());
    if (!same) {
      state.SkipWithError("copy differs from the input");
      return;
    }
  }
  for (auto _ : state) {
    const JsonHandle copy = document.DeepCopy();
    benchmark::DoNotOptimize(copy.GetNode());
    shengxia::json::DiscardTree(copy.GetNode());
  }
  state.SetBytesProcessed(state.iterations() * input->size());
}

void CopyNlohmann(benchmark::State& state, const std::string& file) {
  const Input* input = InputFor(state, file);
  if (input == nullptr) return;
  nlohmann::ordered_json document;
  if (!ParseNlohmann(*input, document)) {
    state.SkipWithError("parse failed");
    return;
  }
  for (auto _ : state) {
    nlohmann::ordered_json copy(document);
    benchmark::DoNotOptimize(&copy);
  }
  state.SetBytesProcessed(state.iterations() * input->size());
}

// --- Merging a file into a document holding the same file. The target is
// made afresh outside the timed part of every iteration (the old one is
// destroyed there too). Ours merges the file's text, parse included, with
// missing members added; nlohmann's merge_patch takes the file parsed
// beforehand (Merge/nlohmann) or parses it in the loop as ours does
// (Merge/nlohmann-parse). merge_patch removes members whose patch value is
// null instead of replacing them, so the two do not produce the same tree
// when the file holds nulls.

void MergeOurs(benchmark::State& state, const std::string& file) {
  const Input* input = InputFor(state, file);
  if (input == nullptr) return;
  JsonDocument target;
  if (!ParseOursWide(*input, target) || !target.MergeWide({}, input->utf16, {}, true) ||
      !SameAsInput(*input, shengxia::platform::Utf16ToUtf8(target.ToTextWide()),
                   /*ignore_cr=*/true)) {
    state.SkipWithError("merge failed or changed the document");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    target = JsonDocument();
    const bool parsed = ParseOursWide(*input, target);
    state.ResumeTiming();
    const bool merged = target.MergeWide({}, input->utf16, {}, true);
    benchmark::DoNotOptimize(parsed && merged);
  }
  state.SetBytesProcessed(state.iterations() * input->size());
}

template <bool kParsePatch>
void MergeNlohmann(benchmark::State& state, const std::string& file) {
  const Input* input = InputFor(state, file);
  if (input == nullptr) return;
  nlohmann::ordered_json document;
  if (!ParseNlohmann(*input, document)) {
    state.SkipWithError("parse failed");
    return;
  }
  nlohmann::ordered_json target;
  for (auto _ : state) {
    state.PauseTiming();
    target = document;
    state.ResumeTiming();
    if constexpr (kParsePatch) {
      nlohmann::ordered_json patch;
      ParseNlohmann(*input, patch);
      target.merge_patch(patch);
    } else {
      target.merge_patch(document);
    }
    benchmark::DoNotOptimize(&target);
  }
  state.SetBytesProcessed(state.iterations() * input->size());
}

// --- Memory held by a parsed document

template <typename Document, bool (*ParseInto)(const Input&, Document&)>
void Memory(benchmark::State& state, const std::string& file) {
  const Input* input = InputFor(state, file);
  if (input == nullptr) return;
  std::size_t heap = 0;
  std::size_t pool = 0;
  bool ok = true;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    Document document;
    ok = ParseInto(*input, document);
    heap = HeapInUse() - before;
    if constexpr (std::is_same_v<Document, JsonDocument>) {
      pool = document.pool() != nullptr ? document.pool()->HeapBytes() : 0;
    }
  }
  if (!ok) {
    state.SkipWithError("parse failed");
    return;
  }
  constexpr bool kOurs = std::is_same_v<Document, JsonDocument>;
  if (heap == 0 && !kOurs) {
    // A sanitizer's allocator, for one, is invisible to mallinfo2.
    state.SkipWithError("mallinfo2 sees no allocation (sanitizer build?)");
    return;
  }
  const double size = static_cast<double>(input->size());
  // Our pools take their blocks from a cache of released blocks first, which
  // the C heap already counts, so for ours only the pool's own figure says
  // what the document holds.
  if (heap != 0 && !kOurs) {
    state.counters["heap_per_input_byte"] = static_cast<double>(heap) / size;
  }
  if constexpr (kOurs) {
    state.counters["pool_per_input_byte"] = static_cast<double>(pool) / size;
  }
}

// --- Registration: for each file, parse, serialize and memory of every library.

const int kRegistered = [] {
  for (const char* name : {"twitter", "citm_catalog", "canada"}) {
    const std::string file = std::string(name) + ".json";
    const auto add = [&](const std::string& group, const char* library, auto function) {
      benchmark::RegisterBenchmark((group + "/" + library + "/" + name).c_str(), function, file);
    };
    add("Parse", "Ours-Wide", Parse<JsonDocument, ParseOursWide>);
    add("Parse", "Ours-Text", Parse<JsonDocument, ParseOursText>);
    add("Parse", "RapidJSON", Parse<rapidjson::Document, ParseRapid>);
    add("Parse", "nlohmann", Parse<nlohmann::ordered_json, ParseNlohmann>);
    add("Parse", "Qt", Parse<QJsonDocument, ParseQt>);
    add("Serialize", "Ours-Wide", SerializeOursWide);
    add("Serialize", "Ours-Text", SerializeOursText);
    add("Serialize", "RapidJSON", SerializeRapid);
    add("Serialize", "nlohmann", SerializeNlohmann);
    add("Serialize", "Qt", SerializeQt);
    add("Copy", "Ours", CopyOurs);
    add("Copy", "nlohmann", CopyNlohmann);
    if (file == "citm_catalog.json") {
      add("Merge", "Ours", MergeOurs);
      add("Merge", "nlohmann", MergeNlohmann<false>);
      add("Merge", "nlohmann-parse", MergeNlohmann<true>);
    }
    for (const auto& [library, function] :
         std::initializer_list<std::pair<const char*, void (*)(benchmark::State&,
                                                              const std::string&)>>{
             {"Ours-Wide", Memory<JsonDocument, ParseOursWide>},
             {"Ours-Text", Memory<JsonDocument, ParseOursText>},
             {"RapidJSON", Memory<rapidjson::Document, ParseRapid>},
             {"nlohmann", Memory<nlohmann::ordered_json, ParseNlohmann>},
             {"Qt", Memory<QJsonDocument, ParseQt>}}) {
      benchmark::RegisterBenchmark(("Memory/" + std::string(library) + "/" + name).c_str(),
                                   function, file)
          ->Iterations(1);
    }
  }
  return 0;
}();

}  // namespace
