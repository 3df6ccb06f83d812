/*
 * Writes a node tree as JSON text, either into a UTF-16 text builder or into a code page 936 byte
 * string, with one Writer template serving both. The Writer emits scalars at once and pushes each
 * opened container as a Frame on a heap stack. Write then advances the top frame by one element or
 * member per turn until the stack is empty, so nesting depth never grows the call stack. Commas,
 * line breaks and tab indents are placed by the step functions from the frame's next index and the
 * current depth. A failed output or stack push ends the loop, and the caller gets nullopt.
 */
#include "json/json_serializer.h"

#include <type_traits>

#include "json/heap_stack.h"
#include "json/member_table.h"
#include "json/node_ops.h"
#include "json/pointer_list.h"
#include "json/text_builder.h"
#include "platform/text/cp936_codec.h"

namespace shengxia::json {
namespace {

constexpr std::u16string_view kLineBreak = u"\r\n";

// The escape of a unit, or 0 when it is written as it is.
char16_t EscapeOf(char16_t c) {
  switch (c) {
    case u'\\': return u'\\';
    case u'/': return u'/';
    case u'"': return u'"';
    case u'\b': return u'b';
    case u'\t': return u't';
    case u'\n': return u'n';
    case u'\r': return u'r';
    case u'\f': return u'f';
    default: return 0;
  }
}

// Writes code page 936 bytes directly, for ToText: the same text as the
// UTF-16 builder converted afterwards, without the intermediate buffer.
class Cp936Sink {
 public:
  explicit Cp936Sink(std::size_t capacity_hint) { text_.reserve(capacity_hint); }

  bool failed() const { return false; }
  std::string take() { return std::move(text_); }

  // The leading ASCII units are narrowed by plain casts, since they are single bytes in code page
  // 936.
  void Append(std::u16string_view units) {
    // Most pieces are ASCII: narrow them directly.
    std::size_t ascii = 0;
    while (ascii < units.size() && units[ascii] < 0x80) ++ascii;
    const std::size_t start = text_.size();
    text_.resize(start + ascii);
    for (std::size_t k = 0; k < ascii; ++k) text_[start + k] = static_cast<char>(units[k]);
    // Everything from the first non-ASCII unit onward goes to the converter, including any ASCII
    // units that follow it.
    if (ascii < units.size()) platform::AppendUtf16AsCp936(text_, units.substr(ascii));
  }
  void Append(char16_t unit) {
    if (unit < 0x80) {
      text_ += static_cast<char>(unit);
    } else {
      platform::AppendUtf16AsCp936(text_, std::u16string_view(&unit, 1));
    }
  }
  void AppendRepeated(char16_t unit, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) Append(unit);
  }
  // A quoted, escaped text in one pass.
  void AppendQuotedEscaped(std::u16string_view units) {
    text_ += '"';
    for (std::size_t k = 0; k < units.size();) {
      const char16_t unit = units[k];
      if (unit >= 0x80) {
        // Non-ASCII units are converted as a whole run, which keeps both halves of a surrogate
        // pair in one call.
        std::size_t end = k + 1;
        while (end < units.size() && units[end] >= 0x80) ++end;
        platform::AppendUtf16AsCp936(text_, units.substr(k, end - k));
        k = end;
        continue;
      }
      // Every escaped unit is at most the backslash (0x5C), so larger units skip the switch.
      if (const char16_t escape = unit > u'\\' ? 0 : EscapeOf(unit)) {
        text_ += '\\';
        text_ += static_cast<char>(escape);
      } else {
        text_ += static_cast<char>(unit);
      }
      ++k;
    }
    text_ += '"';
  }

 private:
  std::string text_;
};

template <typename Out>
void AppendQuoted(Out& out, std::u16string_view text, bool escape) {
  // The byte sink has its own escaping loop; the text builder takes the run-based path below.
  if constexpr (std::is_same_v<Out, Cp936Sink>) {
    if (escape) {
      out.AppendQuotedEscaped(text);
      return;
    }
  }
  out.Append(u'"');
  if (!escape) {
    out.Append(text);
  } else {
    // Unescaped runs are appended in one piece. For a"b this appends a, then the pair backslash
    // and quote, then b after the loop.
    std::size_t run_start = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
      const char16_t replacement = text[k] > u'\\' ? 0 : EscapeOf(text[k]);
      if (replacement == 0) continue;
      out.Append(text.substr(run_start, k - run_start));
      const char16_t pair[2] = {u'\\', replacement};
      out.Append(std::u16string_view(pair, 2));
      run_start = k + 1;
    }
    out.Append(text.substr(run_start));
  }
  out.Append(u'"');
}

// One open container on the writer's stack. next records how many of its elements or members have
// been written.
struct Frame {
  const JsonNode* container;
  std::int32_t next;  // index of the next element or member
};

template <typename Out>
class Writer {
 public:
  Writer(Out& out, const WriteOptions& options) : out_(out), options_(options) {}

  bool Write(const JsonNode* root) {
    if (!Emit(root)) return false;
    // The top frame is fetched again each turn because a step may push a child frame above it.
    while (!stack_.empty() && !out_.failed() && !failed_) {
      Frame& frame = stack_.top();
      const bool more = frame.container->kind == JsonKind::kArray ? ArrayStep(frame)
                                                                   : ObjectStep(frame);
      if (!more) stack_.pop();
    }
    return !out_.failed() && !failed_;
  }

 private:
  void Indent() {
    // Pretty output indents with one tab per open container, for example two tabs for a member of
    // an object nested in another.
    if (options_.pretty && depth_ > 0) out_.AppendRepeated(u'\t', depth_);
  }

  // Writes a scalar whole, or opens a container and pushes it.
  bool Emit(const JsonNode* node) {
    switch (node->kind) {
      case JsonKind::kNull:
        out_.Append(u"null");
        return true;
      case JsonKind::kReal:
      case JsonKind::kInteger:
        out_.Append(TextView(node->stored_text));
        return true;
      case JsonKind::kBoolean:
        out_.Append(node->value.integer != 0 ? std::u16string_view(u"true") : u"false");
        return true;
      case JsonKind::kString:
        AppendQuoted(out_, TextView(node->value.text), options_.escape);
        return true;
      case JsonKind::kArray:
        if (ListOf(node) == nullptr) return true;
        out_.Append(u'[');
        ++depth_;
        // The push result decides success; a failed push makes Write return false or marks the
        // step as failed.
        return stack_.push({node, 0});
      case JsonKind::kObject:
        if (TableOf(node) == nullptr) return true;
        out_.Append(u'{');
        if (options_.pretty) out_.Append(kLineBreak);
        ++depth_;
        return stack_.push({node, 0});
      default:
        return true;
    }
  }

  // One step in an array: the next element, or the closing bracket (false).
  bool ArrayStep(Frame& frame) {
    const PointerList* list = frame.container->value.list;
    if (frame.next < list->count) {
      // Elements are separated only by commas, and arrays get no line breaks even in pretty mode.
      if (frame.next > 0) out_.Append(u',');
      const auto* element = static_cast<const JsonNode*>(list->items[frame.next++]);
      if (!Emit(element)) failed_ = true;
      return !failed_;
    }
    --depth_;
    out_.Append(u']');
    return false;
  }

  // One step in an object: ends the previous member, then writes the next
  // one, or the closing brace (false).
  bool ObjectStep(Frame& frame) {
    const PointerList* order = frame.container->value.table->order;
    // Separators for the previous member are written here, after its value and any nested
    // container have closed. With pretty output, {"a":1} becomes {, CR LF, tab, "a":1, CR LF, },
    // because the last member still gets its line break.
    if (frame.next > 0) {
      if (frame.next < order->count) out_.Append(u',');
      if (options_.pretty) out_.Append(kLineBreak);
    }
    if (frame.next < order->count) {
      const auto* member = static_cast<const JsonNode*>(order->items[frame.next++]);
      Indent();
      AppendQuoted(out_, TextView(member->name), options_.escape);
      out_.Append(u':');
      if (!Emit(member)) failed_ = true;
      return !failed_;
    }
    --depth_;
    // The closing brace is indented at the parent's level, since depth_ was just decreased.
    Indent();
    out_.Append(u'}');
    return false;
  }

  Out& out_;
  const WriteOptions& options_;
  HeapStack<Frame> stack_;
  // Number of containers opened and not yet closed; it drives the indent.
  std::size_t depth_ = 0;
  bool failed_ = false;
};

}  // namespace

namespace {

// Writes the node into a builder and hands its text to `finish`, which
// makes the result while the builder still holds the text.
template <typename Finish>
auto WriteAndFinish(const JsonNode* node, const WriteOptions& options, Finish finish)
    -> std::optional<decltype(finish(std::u16string_view()))> {
  if (node == nullptr) {
    return std::nullopt;
  }
  // The builder draws from the node's own pool. A failed initial allocation gives nullopt before
  // anything is written.
  TextBuilder out(node->pool, options.initial_capacity);
  if (out.failed()) {
    return std::nullopt;
  }
  Writer writer(out, options);
  if (!writer.Write(node)) {
    return std::nullopt;
  }
  return finish(out.text());
}

}  // namespace

std::optional<std::u16string> WriteJson(const JsonNode* node, const WriteOptions& options) {
  return WriteAndFinish(node, options, [](std::u16string_view text) { return std::u16string(text); });
}

std::optional<std::string> WriteJsonCp936(const JsonNode* node, const WriteOptions& options) {
  if (node == nullptr) {
    return std::nullopt;
  }
  // The byte hint is half the option, so 1024 gives 512; zero or a negative value also gives 512.
  Cp936Sink out(options.initial_capacity > 0 ? static_cast<std::size_t>(options.initial_capacity) / 2
                                             : 512);
  Writer writer(out, options);
  if (!writer.Write(node)) {
    return std::nullopt;
  }
  // The sink's failed() is always false, so only a failed stack push gives nullopt here.
  return out.take();
}

}  // namespace shengxia::json
