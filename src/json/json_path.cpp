/*
 * Turns dotted, bracketed path text into segments and walks them from a start node. LookupPath
 * only reads, while ResolvePath creates missing parts as it goes. Both walkers call ParsePath
 * first and then take one segment at a time. A name step goes through the node's member table. An
 * index step goes through the element list or, for lookups, through member order. ResolvePath
 * reshapes nodes as it walks, so it can change the tree even when it later returns nullptr.
 */
#include "json/json_path.h"

#include "json/member_table.h"
#include "json/node_ops.h"
#include "json/number_text.h"
#include "json/pointer_list.h"

namespace shengxia::json {
namespace {

bool IsPathSpecial(char16_t c) { return c == u'.' || c == u'[' || c == u']' || c == u'\\'; }

}  // namespace

std::vector<PathSegment> ParsePath(std::u16string_view path) {
  // First remove the escapes, remembering which characters became ordinary.
  std::u16string text;
  std::vector<bool> ordinary;
  text.reserve(path.size());
  ordinary.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == u'\\' && i + 1 < path.size() && IsPathSpecial(path[i + 1])) {
      ++i;
      text += path[i];
      ordinary.push_back(true);
    } else {
      text += path[i];
      // A backslash before any other unit stays in the text as itself.
      ordinary.push_back(path[i] == u'\\');
    }
  }

  std::vector<PathSegment> segments;
  std::size_t start = 0;
  std::size_t bracket_start = 0;
  bool bracket_seen = false;
  const auto add_name = [&](std::size_t end) {
    if (end > start) {
      segments.push_back({false, text.substr(start, end - start), 0});
    }
  };
  // The loop runs one past the end so the last name is flushed. Example: a[1].b gives name a at
  // the "[", index 1 at the "]", nothing at the "." because the name there is empty, and name b at
  // the end. a\.b gives the one name a.b because its dot is flagged ordinary.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size()) {
      add_name(i);
      break;
    }
    if (ordinary[i]) {
      continue;
    }
    switch (text[i]) {
      case u'.':
        add_name(i);
        start = i + 1;
        break;
      case u'[':
        add_name(i);
        bracket_start = start = i + 1;
        bracket_seen = true;
        break;
      case u']':
        if (bracket_seen) {
          const std::u16string_view digits =
              std::u16string_view(text).substr(bracket_start, i - bracket_start);
          segments.push_back({true, {}, number_text::ParseInt32(digits)});
        }
        // Text between the last segment start and this "]" is never added as a name, so it is
        // dropped here.
        start = i + 1;
        break;
      default:
        break;
    }
  }
  return segments;
}

JsonNode* LookupPath(JsonNode* start, std::u16string_view path) {
  JsonNode* current = start;
  if (current == nullptr || path.empty()) {
    return current;
  }
  for (const PathSegment& segment : ParsePath(path)) {
    if (!segment.is_index) {
      MemberTable* table = TableOf(current);
      current = table ? table->Find(segment.name) : nullptr;
    } else if (PointerList* list = ListOf(current)) {
      current = static_cast<JsonNode*>(list->Get(segment.index));
    } else if (MemberTable* table = TableOf(current)) {
      current = table->At(segment.index);
    } else {
      current = nullptr;
    }
    if (current == nullptr) {
      return nullptr;
    }
  }
  return current;
}

JsonNode* ResolvePath(JsonNode* start, std::u16string_view path) {
  JsonNode* current = start;
  if (current == nullptr || path.empty()) {
    return current;
  }
  for (const PathSegment& segment : ParsePath(path)) {
    if (!segment.is_index) {
      if (!ConvertToObject(current)) return nullptr;
      MemberTable* table = TableOf(current);
      if (table == nullptr) return nullptr;  // an object whose table was released
      JsonNode* member = table->Find(segment.name);
      if (member == nullptr) {
        member = NewNode(current->pool, static_cast<std::int32_t>(JsonKind::kNull));
        if (member == nullptr || !AttachMember(current, segment.name, member, std::nullopt)) {
          return nullptr;
        }
      }
      current = member;
    } else {
      // The step fails on a negative index only after the node has already been made an array.
      if (!ConvertToArray(current) || segment.index < 0) return nullptr;
      PointerList* list = ListOf(current);
      if (list == nullptr) return nullptr;
      // Each attach adds one element, so an empty array asked for index 2 receives three nulls, at
      // 0, 1 and 2.
      while (list->count <= segment.index) {
        JsonNode* filler = NewNode(current->pool, static_cast<std::int32_t>(JsonKind::kNull));
        if (filler == nullptr || !AttachElement(current, filler, std::nullopt)) {
          return nullptr;
        }
      }
      current = static_cast<JsonNode*>(list->Get(segment.index));
    }
  }
  return current;
}

}  // namespace shengxia::json
