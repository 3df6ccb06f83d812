// Copies of whole subtrees and merging of JSON texts for JsonHandle.

#include "json/json_handle.h"
#include "json/member_table.h"
#include "json/node_copy.h"
#include "json/node_merge.h"
#include "json/node_ops.h"
#include "json/pointer_list.h"
#include "json/text_form.h"

namespace shengxia::json {
namespace {

PathWide View(const std::optional<std::u16string>& path) {
  return path ? PathWide(*path) : PathWide();
}

// Puts `copy` at `index` of the array `target`: replaces the element there,
// or pads with nulls up to the index and appends. On failure the padding is
// taken back and `copy` is left to the caller.
bool PlaceElement(JsonNode* target, std::int32_t index, JsonNode* copy) {
  PointerList* list = ListOf(target);
  if (list == nullptr) return false;
  if (index < list->count) {
    auto* old = static_cast<JsonNode*>(list->items[index]);
    list->items[index] = copy;
    copy->parent = target;
    old->parent = nullptr;
    ReleaseValue(old);
    return true;
  }
  const std::int32_t original_count = list->count;
  while (list->count < index) {
    JsonNode* filler = NewNode(target->pool, static_cast<std::int32_t>(JsonKind::kNull));
    if (filler == nullptr || !AttachElement(target, filler, std::nullopt)) {
      DiscardTree(filler);
      break;
    }
  }
  if (list->count == index && AttachElement(target, copy, std::nullopt)) return true;
  while (list->count > original_count) {
    auto* filler = static_cast<JsonNode*>(list->items[list->count - 1]);
    list->RemoveAt(list->count - 1);
    DiscardTree(filler);
  }
  return false;
}

enum class ChildKind { kMembers, kElements };

// Copies every member (every element) of `source` into `target`, which
// becomes an object (an array) first. All copies are made before the target
// changes: resolving the target, or converting it, may have replaced or
// released the source.
bool CopyChildrenInto(JsonNode* target, const JsonHandle& source, ChildKind kind) {
  if (target == nullptr) return false;
  const JsonNode* from = source.GetNode();
  const bool members = kind == ChildKind::kMembers;
  if ((members ? TableOf(from) == nullptr : ListOf(from) == nullptr)) return false;
  ChildCopies copies;
  if (!copies.Copy(target->pool, from)) return false;
  if (!(members ? ConvertToObject(target) : ConvertToArray(target))) return false;
  return copies.HandOut([target, members](JsonNode* copy, const char16_t* name) {
    return members ? AttachMember(target, TextView(name), copy, std::nullopt)
                   : AttachElement(target, copy, std::nullopt);
  });
}

}  // namespace

// --- Copies of whole subtrees

JsonHandle JsonHandle::DeepCopyWide(PathWide path) {
  const JsonNode* node = ResolveCreating(path);
  return JsonHandle(node ? CopyTree(node->pool, node) : nullptr);
}

JsonHandle JsonHandle::DeepCopy(Path path) { return DeepCopyWide(View(WideFromText(path))); }

bool JsonHandle::AddMemberCopyWide(PathWide path, std::u16string_view name,
                                   const JsonHandle& source) {
  JsonNode* target = ResolveCreating(path);
  if (target == nullptr || source.GetNode() == nullptr) return false;
  // Copied before the target changes: the source may contain the target.
  JsonNode* copy = CopyTree(target->pool, source.GetNode());
  if (copy == nullptr) return false;
  if (!ConvertToObject(target) || !AttachMember(target, UpToZero(name), copy, std::nullopt)) {
    DiscardTree(copy);
    return false;
  }
  return true;
}

bool JsonHandle::AddMemberCopy(Path path, std::string_view name, const JsonHandle& source) {
  return AddMemberCopyWide(View(WideFromText(path)), WideFromText(name), source);
}

bool JsonHandle::SetElementCopyWide(PathWide path, std::int32_t index, const JsonHandle& source) {
  JsonNode* target = ResolveCreating(path);
  if (target == nullptr || source.GetNode() == nullptr) return false;
  JsonNode* copy = CopyTree(target->pool, source.GetNode());
  if (copy == nullptr) return false;
  if (!ConvertToArray(target) || index < 0 || !PlaceElement(target, index, copy)) {
    DiscardTree(copy);
    return false;
  }
  return true;
}

bool JsonHandle::SetElementCopy(Path path, std::int32_t index, const JsonHandle& source) {
  return SetElementCopyWide(View(WideFromText(path)), index, source);
}

bool JsonHandle::AddMembersFrom(Path path, const JsonHandle& source) {
  if (TableOf(source.GetNode()) == nullptr) return false;
  return CopyChildrenInto(ResolveCreating(View(WideFromText(path))), source, ChildKind::kMembers);
}

bool JsonHandle::AppendElementsFrom(Path path, const JsonHandle& source) {
  if (ListOf(source.GetNode()) == nullptr) return false;
  return CopyChildrenInto(ResolveCreating(View(WideFromText(path))), source, ChildKind::kElements);
}

// --- Merging

bool JsonHandle::MergeWide(PathWide path, std::u16string_view text,
                           std::optional<std::uint32_t> options,
                           std::optional<bool> add_missing) {
  JsonNode* target = ResolveCreating(path);
  if (target == nullptr) return false;
  JsonNode* parsed = json::NewNode(target->pool, static_cast<std::int32_t>(JsonKind::kObject));
  if (parsed == nullptr) return false;
  if (ParseText(parsed, text, options.value_or(parse_option::kDefault)).code != parse_code::kOk) {
    DiscardTree(parsed);
    return false;
  }
  return MergeTree(target, parsed, add_missing.value_or(false));
}

bool JsonHandle::Merge(Path path, std::string_view text, std::optional<std::uint32_t> options,
                       std::optional<bool> add_missing) {
  return MergeWide(View(WideFromText(path)), WideFromText(text), options, add_missing);
}

}  // namespace shengxia::json
