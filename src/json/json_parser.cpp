/*
 * Parses a UTF-16 JSON text straight into an existing target node in one left-to-right scan, with
 * no separate tokenizer. Run skips blanks, sends each bracket to OpenContainer and anything else
 * to ScanToken, which picks the array scanner, the object-member scanner or, with nothing open,
 * ScanTopLevel. Open containers sit on a ParseStack whose entries record what each container
 * expects next. Each scanner advances i_ itself and leaves it on the unit that Run then steps
 * past. Member names reach OpenContainer or StoreInObject through the pending fields, and Decode
 * resolves escapes in a heap scratch buffer.
 */
#include "json/json_parser.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "json/heap.h"
#include "json/member_table.h"
#include "json/node_ops.h"
#include "json/number_text.h"
#include "json/pointer_list.h"

namespace shengxia::json {
namespace {

using namespace parse_code;

// States of an open container on the stack.
constexpr std::int32_t kExpectName = 1;     // an object expects a member name
constexpr std::int32_t kExpectValue = 2;    // an array always; an object after the colon
// Set on the parent when a child closes, so the parent's next scan takes one comma before it
// expects a name or value again.
constexpr std::int32_t kAfterNested = 3;    // a nested container just closed

// The stack starts with room for this many nested containers and doubles when it is full.
constexpr std::int32_t kInitialStackCapacity = 1024;

bool IsBlank(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }
bool IsQuote(char16_t c) { return c == u'"' || c == u'\''; }

// The open containers, innermost on top; entries live in the target's pool.
class ParseStack {
 public:
  struct Entry {
    JsonNode* node;
    std::int32_t state;
  };

  explicit ParseStack(NodePool* pool) : pool_(pool) {
    entries_ = static_cast<Entry*>(pool_->Allocate(sizeof(Entry) * kInitialStackCapacity));
    capacity_ = entries_ ? kInitialStackCapacity : 0;
  }
  ParseStack(const ParseStack&) = delete;
  ParseStack& operator=(const ParseStack&) = delete;
  ~ParseStack() { pool_->Release(entries_); }

  bool allocated() const { return entries_ != nullptr; }
  bool empty() const { return count_ == 0; }
  Entry& top() { return entries_[count_ - 1]; }
  void pop() { --count_; }

  // Refuses to grow once doubling would pass INT32_MAX; the old entries are copied and released,
  // so a reference to an entry obtained before a push is invalid after it.
  bool push(JsonNode* node, std::int32_t state) {
    if (count_ == capacity_) {
      if (capacity_ > INT32_MAX / 2) return false;
      auto* grown = static_cast<Entry*>(pool_->Allocate(sizeof(Entry) * capacity_ * 2));
      if (grown == nullptr) return false;
      std::memcpy(grown, entries_, sizeof(Entry) * count_);
      pool_->Release(entries_);
      entries_ = grown;
      capacity_ *= 2;
    }
    entries_[count_++] = {node, state};
    return true;
  }

 private:
  NodePool* pool_;
  Entry* entries_ = nullptr;
  std::int32_t capacity_ = 0;
  std::int32_t count_ = 0;
};

// The buffer in which escapes are decoded: grown on demand to the longest
// escaped token, from the heap.
class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { heap::Free(units_); }

  // Room for `count` units and a terminating zero; nullptr on failure.
  char16_t* Reserve(std::size_t count) {
    // Needs at least count + 2 units, so the terminating zero that Decode reads after a trailing
    // backslash fits; otherwise it doubles, e.g. capacity 10 and count 12 grow to 20.
    if (count + 2 > capacity_) {
      const std::size_t capacity = std::max(count + 2, capacity_ * 2);
      void* grown = heap::Reallocate(units_, capacity * sizeof(char16_t));
      if (grown == nullptr) return nullptr;
      units_ = static_cast<char16_t*>(grown);
      capacity_ = capacity;
    }
    return units_;
  }

 private:
  char16_t* units_ = nullptr;
  std::size_t capacity_ = 0;
};

class Parser {
 public:
  Parser(JsonNode* target, std::u16string_view text, std::uint32_t options, ParseStack& stack)
      : target_(target), text_(text), length_(text.size()), options_(options), stack_(stack) {}

  // Runs the scan; returns the code and leaves the position in i_.
  int Run();
  std::int32_t position() const { return static_cast<std::int32_t>(i_); }

 private:
  // Gives a zero past the end, so Run's last pass at length_ and the one-unit lookahead after a
  // backslash never read outside the text.
  char16_t At(std::size_t i) const { return i < length_ ? text_[i] : u'\0'; }

  // The number of units from i_ up to the next `quote` or backslash.
  std::size_t RunInsideQuotes(char16_t quote) const {
    std::size_t end = i_;
    while (end < length_ && text_[end] != quote && text_[end] != u'\\') ++end;
    return end - i_;
  }

  int OpenContainer(bool object);
  int ScanToken(char16_t c);
  int ScanArrayToken(char16_t c);
  int ScanObjectMember(char16_t c);
  int ScanTopLevel();

  // The `count` units from `start` with their escapes decoded: a view of the
  // text itself when there are none, else of the scratch buffer; nullopt
  // when the scratch buffer cannot grow.
  std::optional<std::u16string_view> Decode(std::size_t start, std::size_t count);
  std::u16string_view Token(std::size_t start, std::size_t count) const {
    start = std::min(start, length_);
    return text_.substr(start, std::min(count, length_ - start));
  }
  // Makes a node of the token's kind and value: nullptr and the code in
  // `code` on failure.
  JsonNode* MakeValue(std::u16string_view token, std::size_t token_start, int& code);
  int StoreInArray(JsonNode* array, std::size_t start, std::size_t count);
  int StoreInObject(JsonNode* object, std::size_t start, std::size_t count);

  JsonNode* target_;
  std::u16string_view text_;
  std::size_t length_;
  std::uint32_t options_;
  Scratch scratch_;
  ParseStack& stack_;
  std::size_t i_ = 0;
  // The member name most recently scanned (start in the text, length).
  std::optional<std::size_t> pending_start_;
  std::size_t pending_length_ = 0;
};

int Parser::Run() {
  // Each scanner leaves i_ on the last unit it dealt with, and this loop's increment steps past
  // it.
  for (i_ = 0; i_ <= length_; ++i_) {
    const char16_t c = At(i_);
    if (c == u'\0' || IsBlank(c)) {
      continue;
    }
    int code = kOk;
    if (c == u'{' || c == u'[') {
      code = OpenContainer(c == u'{');
    } else {
      code = ScanToken(c);
    }
    if (code != kOk) {
      return code;
    }
  }
  if (stack_.empty()) {
    // Success reports position 0.
    i_ = 0;
    return kOk;
  }
  // An unclosed container is reported one past the end.
  i_ = length_ + 1;
  return kUnclosed;
}

int Parser::OpenContainer(bool object) {
  const std::int32_t state = object ? kExpectName : kExpectValue;
  // The first bracket makes the target itself the root container instead of adding a child to it.
  if (stack_.empty()) {
    if (!(object ? ConvertToObject(target_) : ConvertToArray(target_))) return kNoMemory;
    return stack_.push(target_, state) ? kOk : kNoMemory;
  }
  ParseStack::Entry& top = stack_.top();
  // A container may open only where a value is expected: anywhere in an array, or after a member's
  // colon in an object.
  if (top.state != kExpectValue) {
    return kStructure;
  }
  const auto kind = static_cast<std::int32_t>(object ? JsonKind::kObject : JsonKind::kArray);
  if (top.node->kind == JsonKind::kArray) {
    JsonNode* child = NewNode(top.node->pool, kind);
    if (child == nullptr) return kNoMemory;
    if (!AttachElement(top.node, child, std::nullopt)) {
      ReleaseValue(child);
      return kNoMemory;
    }
    return stack_.push(child, state) ? kOk : kNoMemory;
  }
  // In an object, ScanObjectMember must have recorded a non-empty member name just before calling
  // here.
  if (!pending_start_ || pending_length_ == 0) {
    return kStructure;
  }
  const std::optional<std::u16string_view> name = Decode(*pending_start_, pending_length_);
  if (!name) return kNoMemory;
  JsonNode* parent = top.node;
  JsonNode* child = NewNode(parent->pool, kind);
  if (child == nullptr) return kNoMemory;
  if (!AttachMember(parent, *name, child, std::nullopt)) {
    ReleaseValue(child);
    return kNoMemory;
  }
  // The name is used up, so the next member starts without one.
  pending_start_.reset();
  pending_length_ = 0;
  return stack_.push(child, state) ? kOk : kNoMemory;
}

int Parser::ScanToken(char16_t c) {
  if (stack_.empty()) {
    return ScanTopLevel();
  }
  // Any container on top that is not an array is handled as an object.
  return stack_.top().node->kind == JsonKind::kArray ? ScanArrayToken(c) : ScanObjectMember(c);
}

int Parser::ScanArrayToken(char16_t c) {
  // The array is taken now because a closing bracket pops this entry before the last element is
  // stored.
  ParseStack::Entry& top = stack_.top();
  JsonNode* const array = top.node;
  // After a nested container closed, one comma is consumed here; any other unit starts the next
  // element.
  if (top.state == kAfterNested) {
    top.state = kExpectValue;
    if (c == u',') return kOk;
  }
  // g marks where the element's token starts and j counts its units; leading blanks move g
  // forward.
  std::size_t g = i_;
  std::size_t j = 0;
  char16_t quote = 0;
  while (i_ < length_) {
    if (quote != 0) {
      // Inside quotes only the closing quote and a backslash matter.
      const std::size_t run = RunInsideQuotes(quote);
      i_ += run;
      j += run;
      if (i_ >= length_) break;
    }
    const char16_t unit = text_[i_];
    if (quote == 0 && IsBlank(unit)) {
      ++i_;
      if (j == 0) g = i_;
      continue;
    }
    if (IsQuote(unit)) {
      if (quote == 0) {
        quote = unit;
      } else if (unit == quote) {
        quote = 0;
      }
      ++i_;
      ++j;
      continue;
    }
    if (unit == u'\\') {
      const std::size_t step = At(i_ + 1) == u'u' ? 6 : 2;
      i_ += step;
      j += step;
      continue;
    }
    // A bracket may only begin an element, never follow part of one: in [1[ the second bracket
    // fails as a bad token at the 1.
    if (quote == 0 && (unit == u'{' || unit == u'[')) {
      if (j == 0) return OpenContainer(unit == u'{');
      i_ = g;
      return kBadToken;
    }
    // The closing bracket pops the array and marks the parent, and i_ stays on it, so a pending
    // last element is still stored below.
    if (quote == 0 && unit == u']') {
      stack_.pop();
      if (!stack_.empty()) stack_.top().state = kAfterNested;
      if (j == 0) return kOk;
      break;
    }
    if (quote == 0 && unit == u',') {
      break;
    }
    ++i_;
    ++j;
  }
  // The string ran to the end without closing; the error points at its start.
  if (quote != 0) {
    i_ = g;
    return kOpenQuote;
  }
  // Blanks alone, or nothing between commas or before the bracket, store no element, so [1,,2]
  // holds two elements and [1,] holds one.
  if (j == 0) {
    return kOk;
  }
  // On failure the position goes back to the token start; on success the scan resumes at the comma
  // or bracket that ended the token. Example: in [1, "a"] the second token starts at 4 with j 3
  // and becomes the string a.
  const std::size_t scan_end = i_;
  const int code = StoreInArray(array, g, j);
  if (code != kOk) {
    i_ = g;
    return code;
  }
  i_ = scan_end;
  return kOk;
}

int Parser::ScanObjectMember(char16_t c) {
  ParseStack::Entry& top = stack_.top();
  JsonNode* const object = top.node;
  // After a nested member closed, one comma is consumed here; any other unit must start the next
  // name.
  if (top.state == kAfterNested) {
    top.state = kExpectName;
    if (c == u',') return kOk;
  }
  if (top.state != kExpectName) {
    return kStructure;
  }
  // The name phase runs up to the colon and the value phase after it; name_start and name_length
  // mark the name without its quotes, g and v the value token with its quotes.
  std::size_t name_start = i_;
  std::size_t name_length = 0;
  bool quoted_name_closed = false;
  char16_t quote = 0;
  std::size_t g = 0;
  std::size_t v = 0;
  bool value_phase = false;
  bool closed = false;

  while (i_ < length_) {
    if (quote != 0 && (value_phase || !quoted_name_closed)) {
      // Inside quotes only the closing quote and a backslash matter.
      const std::size_t run = RunInsideQuotes(quote);
      i_ += run;
      (value_phase ? v : name_length) += run;
      if (i_ >= length_) break;
    }
    const char16_t unit = text_[i_];
    if (quote == 0 && IsBlank(unit)) {
      ++i_;
      if (!value_phase && name_length == 0) name_start = i_;
      if (value_phase && v == 0) g = i_;
      continue;
    }
    // An opening quote in the name phase moves name_start past it, and a quote after unquoted name
    // units is a structure error; in the value phase the quote is counted, because MakeValue needs
    // it to recognise a string.
    if (quote == 0 && IsQuote(unit)) {
      ++i_;
      if (!value_phase) {
        if (name_length != 0) return kStructure;
        name_start = i_;
        quote = unit;
      } else {
        quote = unit;
        ++v;
      }
      continue;
    }
    if (quote != 0 && unit == quote) {
      ++i_;
      quote = 0;
      if (!value_phase) {
        quoted_name_closed = true;
      } else {
        ++v;
      }
      continue;
    }
    // The skipped escape counts toward whichever part, name or value, is being scanned.
    if (unit == u'\\') {
      const std::size_t step = At(i_ + 1) == u'u' ? 6 : 2;
      i_ += step;
      (value_phase ? v : name_length) += step;
      continue;
    }
    // The colon ends the name: an empty name fails, the value starts after it, and the entry now
    // expects a value so that a bracket can open a nested member.
    if (quote == 0 && !value_phase && unit == u':') {
      if (name_length == 0) return kStructure;
      ++i_;
      g = i_;
      value_phase = true;
      stack_.top().state = kExpectValue;
      v = 0;
      continue;
    }
    // A bracket before any value unit opens the member's nested container under the name just
    // scanned; after value units it is a bad token at the value start.
    if (quote == 0 && (unit == u'{' || unit == u'[')) {
      if (v == 0) {
        pending_start_ = name_start;
        pending_length_ = name_length;
        return OpenContainer(unit == u'{');
      }
      i_ = g;
      return kBadToken;
    }
    // A close with no name pending ends an empty object or follows a trailing comma; otherwise the
    // last member is still stored below, into the object taken before the pop.
    if (quote == 0 && unit == u'}') {
      stack_.pop();
      closed = true;
      if (!stack_.empty()) stack_.top().state = kAfterNested;
      if (name_length == 0) return kOk;
      break;
    }
    if (quote == 0 && unit == u',') {
      break;
    }
    // After a quoted name's closing quote only blanks and the colon may follow, so {"a"b:1} fails.
    if (!value_phase && quoted_name_closed) {
      return kStructure;
    }
    ++i_;
    ++(value_phase ? v : name_length);
  }

  if (name_length == 0 && v != 0) {
    i_ = name_start;
    return kStructure;
  }
  // A name without a value, as in {"a":} or {a}, is a bad token at the value start g, which is
  // still 0 when no colon was seen.
  if (name_length != 0 && v == 0) {
    i_ = g;
    return kBadToken;
  }
  if (quote != 0) {
    i_ = name_length != 0 ? name_start : g;
    return kOpenQuote;
  }
  // The colon left the entry expecting a value, so an object still open goes back to expecting a
  // name; a closed one is already off the stack.
  if (!closed) {
    stack_.top().state = kExpectName;
  }
  // The name goes to StoreInObject through the pending fields, which it clears.
  pending_start_ = name_start;
  pending_length_ = name_length;
  const std::size_t scan_end = i_;
  const int code = StoreInObject(object, g, v);
  if (code != kOk) {
    i_ = g;
    return code;
  }
  i_ = scan_end;
  return kOk;
}

int Parser::ScanTopLevel() {
  // With this option, top-level text outside brackets is passed over one unit at a time.
  if (options_ & parse_option::kIgnoreTopLevelValues) {
    return kOk;
  }
  // The whole text is the token and becomes the target's own value.
  int code = kOk;
  // Example: for the text 42 the whole text becomes the integer 42, and the target, emptied by
  // ParseText, takes that value.
  JsonNode* value = MakeValue(Token(0, length_), 0, code);
  if (value == nullptr) {
    i_ = 0;
    return code;
  }
  // The target takes over the new node's value (keeping its name and place).
  ReleaseValue(target_);
  target_->kind = value->kind;
  target_->value = value->value;
  target_->stored_text = value->stored_text;
  // The emptied node no longer refers to the value and text the target now holds.
  value->value.integer = 0;
  value->stored_text = nullptr;
  // Every later character up to the next bracket would only store this same
  // value again; go straight to that bracket (or to the end).
  std::size_t next = i_ + 1;
  while (next < length_ && text_[next] != u'{' && text_[next] != u'[') ++next;
  i_ = next - 1;
  return kOk;
}

// Without a backslash the text itself is returned; otherwise the token is copied into the scratch
// buffer with a terminator and decoded in place.
std::optional<std::u16string_view> Parser::Decode(std::size_t start, std::size_t count) {
  const std::u16string_view source = Token(start, count);
  const std::size_t first_escape = source.find(u'\\');
  if (first_escape == std::u16string_view::npos) {
    return source;
  }
  char16_t* const units = scratch_.Reserve(source.size());
  if (units == nullptr) {
    return std::nullopt;
  }
  std::memcpy(units, source.data(), source.size() * sizeof(char16_t));
  units[source.size()] = u'\0';
  const bool decode_u = (options_ & parse_option::kDecodeUnicodeEscapes) != 0;

  // Escapes are decoded in place: `w` never passes `r`.
  const std::size_t n = source.size();
  std::size_t r = first_escape;
  std::size_t w = first_escape;
  while (r < n) {
    const char16_t c = units[r];
    if (c != u'\\') {
      units[w++] = c;
      ++r;
      continue;
    }
    const char16_t next = units[r + 1];  // the terminating zero at the very end
    switch (next) {
      // Backslash, slash and double quote stand for themselves; an escaped single quote falls to
      // the default and keeps its backslash.
      case u'\\':
      case u'/':
      case u'"':
        units[w++] = next;
        r += 2;
        break;
      case u'b':
        units[w++] = u'\b';
        r += 2;
        break;
      case u't':
        units[w++] = u'\t';
        r += 2;
        break;
      case u'r':
        units[w++] = u'\r';
        r += 2;
        break;
      case u'f':
        units[w++] = u'\f';
        r += 2;
        break;
      // An \n escape becomes a \r\n pair unless a \r was just written or nothing has been written
      // yet: escaped a\nb decodes to a, \r, \n, b, and an escaped \r\n stays a single pair.
      case u'n':
        if (w != 0 && units[w - 1] != u'\r') {
          units[w++] = u'\r';
        }
        units[w++] = u'\n';
        r += 2;
        break;
      case u'u':
        // Applies only with kDecodeUnicodeEscapes and all four digit units present; the two hex
        // bytes form one UTF-16 unit, and a resulting zero is dropped so that no zero unit enters
        // the text.
        if (decode_u && r + 6 <= n) {
          const unsigned high = number_text::ParseHexByte(units[r + 2], units[r + 3]);
          const unsigned low = number_text::ParseHexByte(units[r + 4], units[r + 5]);
          r += 6;
          if (high != 0 || low != 0) {
            units[w++] = static_cast<char16_t>(high << 8 | low);
          }
          break;
        }
        // Otherwise, and for every other escape, the backslash is copied and the unit after it is
        // handled on the next pass.
        [[fallthrough]];
      default:
        units[w++] = c;
        ++r;
        break;
    }
  }
  units[w] = u'\0';
  return std::u16string_view(units, w);
}

JsonNode* Parser::MakeValue(std::u16string_view token, std::size_t token_start, int& code) {
  NodePool* pool = target_->pool;
  code = kBadToken;
  // A quoted token must end with the quote it starts with; it is decoded whole and the quotes are
  // then cut off, so 'a' and "a" both give the string a.
  if (!token.empty() && IsQuote(token.front())) {
    if (token.size() < 2 || token.back() != token.front()) {
      return nullptr;
    }
    const std::optional<std::u16string_view> decoded = Decode(token_start, token.size());
    if (!decoded) {
      code = kNoMemory;
      return nullptr;
    }
    if (decoded->size() < 2) {
      return nullptr;
    }
    JsonNode* node = NewNode(pool, static_cast<std::int32_t>(JsonKind::kNull));
    if (node == nullptr || !AssignString(node, decoded->substr(1, decoded->size() - 2))) {
      code = kNoMemory;
      return nullptr;
    }
    return node;
  }

  JsonNode* node = nullptr;
  if (token == u"null") {
    node = NewNode(pool, static_cast<std::int32_t>(JsonKind::kNull));
  } else if (token == u"true" || token == u"false") {
    node = NewNode(pool, static_cast<std::int32_t>(JsonKind::kNull));
    const bool value = token == u"true";
    if (node != nullptr &&
        !AssignNumber(node, JsonKind::kBoolean, NodeValue{.integer = value}, token)) {
      node = nullptr;
    }
  } else {
    // Integers go through ParseInt64 and anything else Classify accepts goes through ParseDouble;
    // in both cases the token as written becomes the stored text, so 1.50 reads back as 1.50 from
    // GetText.
    const number_text::NumberKind kind = number_text::Classify(token);
    if (kind == number_text::NumberKind::kNotANumber) {
      return nullptr;
    }
    NodeValue value{};
    JsonKind json_kind = JsonKind::kInteger;
    if (kind == number_text::NumberKind::kInteger) {
      value.integer = number_text::ParseInt64(token);
    } else {
      json_kind = JsonKind::kReal;
      value.real = number_text::ParseDouble(token);
    }
    node = NewNode(pool, static_cast<std::int32_t>(JsonKind::kNull));
    if (node != nullptr && !AssignNumber(node, json_kind, value, token)) {
      node = nullptr;
    }
  }
  // kBadToken stays only for tokens rejected above; a null node at this point means the allocation
  // failed.
  code = node ? kOk : kNoMemory;
  return node;
}

int Parser::StoreInArray(JsonNode* array, std::size_t start, std::size_t count) {
  int code = kOk;
  JsonNode* value = MakeValue(Token(start, count), start, code);
  if (value == nullptr) return code;
  // A node that could not be attached has its value released before no memory is reported.
  if (!AttachElement(array, value, std::nullopt)) {
    ReleaseValue(value);
    return kNoMemory;
  }
  return kOk;
}

int Parser::StoreInObject(JsonNode* object, std::size_t start, std::size_t count) {
  int code = kOk;
  JsonNode* value = MakeValue(Token(start, count), start, code);
  if (value == nullptr) return code;
  const std::optional<std::u16string_view> name =
      Decode(pending_start_.value_or(0), pending_length_);
  const bool attached = name && AttachMember(object, *name, value, std::nullopt);
  // The pending name is cleared on success and failure alike, so a later member never reuses it.
  pending_start_.reset();
  pending_length_ = 0;
  if (!attached) {
    ReleaseValue(value);
    return kNoMemory;
  }
  return kOk;
}

}  // namespace

ParseStatus ParseText(JsonNode* target, std::u16string_view text, std::uint32_t options) {
  // The text is cut at its first zero unit, and whatever follows it is ignored.
  if (const std::size_t zero = text.find(u'\0'); zero != std::u16string_view::npos) {
    text = text.substr(0, zero);
  }
  // An empty or missing target and an empty text fail before the target is touched.
  if (target == nullptr || text.empty()) {
    return {kNoTarget, 0};
  }
  // Keeps every reported position, up to length + 1 for an unclosed container, within int32.
  if (text.size() > static_cast<std::size_t>(INT32_MAX) - 2) {
    return {kNoMemory, 0};
  }
  ParseStack stack(target->pool);
  if (!stack.allocated()) {
    return {kNoMemory, 0};
  }
  // The target's value is cleared before the scan, and cleared again on failure so that no partial
  // tree remains.
  ClearValue(target);

  Parser parser(target, text, options, stack);
  const int code = parser.Run();
  if (code != kOk) {
    ClearValue(target);
  }
  return {code, code == kOk ? 0 : parser.position()};
}

}  // namespace shengxia::json
