#include "json/json_serializer.h"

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

void AppendQuoted(TextBuilder& out, std::u16string_view text, bool escape) {
  out.Append(u'"');
  if (!escape) {
    out.Append(text);
  } else {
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

struct Frame {
  const JsonNode* container;
  std::int32_t next;  // index of the next element or member
};

class Writer {
 public:
  Writer(TextBuilder& out, const WriteOptions& options) : out_(out), options_(options) {}

  bool Write(const JsonNode* root) {
    if (!Emit(root)) return false;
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
    Indent();
    out_.Append(u'}');
    return false;
  }

  TextBuilder& out_;
  const WriteOptions& options_;
  HeapStack<Frame> stack_;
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
  return WriteAndFinish(node, options, [](std::u16string_view text) {
    return platform::Utf16ToCp936(text);
  });
}

}  // namespace shengxia::json
