/*
 * Ties a JsonHandle's node to ownership of its pool. A move hands the root over and nulls the
 * source, and Free destroys the pool. Load and Parse create a root when one is needed and then run
 * ParseText into it. The narrow forms convert their text to UTF-16 and call the wide forms.
 */
#include "json/json_document.h"

#include "json/node_ops.h"
#include "json/text_form.h"

namespace shengxia::json {

JsonDocument::JsonDocument(JsonDocument&& other) noexcept : JsonHandle(other.GetNode()) {
  // Nulling the source keeps its destructor from destroying the pool that is now owned here.
  other.SetNode(nullptr);
}

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
  if (this != &other) {
    // The current document is released before the other one is taken over, so its pool is not
    // leaked.
    Free();
    SetNode(other.GetNode());
    other.SetNode(nullptr);
  }
  return *this;
}

JsonNode* JsonDocument::CreateDocument() {
  NodePool* pool = NodePool::Create();
  if (pool == nullptr) {
    return nullptr;
  }
  JsonNode* root = json::NewNode(pool, static_cast<std::int32_t>(JsonKind::kObject));
  if (root == nullptr) {
    // The empty pool is destroyed when its root cannot be made, so a nullptr result leaves nothing
    // allocated.
    NodePool::Destroy(pool);
  }
  return root;
}

void JsonDocument::Free() {
  if (JsonNode* root = GetNode()) {
    // Destroying the pool returns every node, name and text at once.
    NodePool::Destroy(root->pool);
    SetNode(nullptr);
  }
}

bool JsonDocument::LoadWide(std::optional<std::u16string_view> text,
                            std::optional<std::uint32_t> options, ParseStatus* status) {
  JsonNode* root = CreateDocument();
  if (root == nullptr) {
    if (status) *status = {parse_code::kNoMemory, 0};
    return false;
  }
  // The new document is made before the old one is freed, so a failed allocation keeps the old
  // document intact.
  Free();
  SetNode(root);
  if (!text) {
    // Without text, `status` is only read and never written. For example, a status that still
    // holds an earlier error code makes this call return false.
    return status == nullptr || status->code == parse_code::kOk;
  }
  const ParseStatus result = ParseText(root, *text, options.value_or(parse_option::kDefault));
  if (status) *status = result;
  return result.code == parse_code::kOk;
}

bool JsonDocument::Load(std::optional<std::string_view> text, std::optional<std::uint32_t> options,
                        ParseStatus* status) {
  if (!text) {
    return LoadWide(std::nullopt, options, status);
  }
  return LoadWide(std::u16string_view(WideFromText(*text)), options, status);
}

bool JsonDocument::ParseWide(std::u16string_view text, std::optional<std::uint32_t> options,
                             ParseStatus* status) {
  // Unlike LoadWide, an existing root is kept, and the parse replaces its value.
  if (GetNode() == nullptr) {
    JsonNode* root = CreateDocument();
    if (root == nullptr) {
      if (status) *status = {parse_code::kNoMemory, 0};
      return false;
    }
    SetNode(root);
  }
  const ParseStatus result = ParseText(GetNode(), text, options.value_or(parse_option::kDefault));
  if (status) *status = result;
  return result.code == parse_code::kOk;
}

bool JsonDocument::Parse(std::string_view text, std::optional<std::uint32_t> options,
                         ParseStatus* status) {
  // The converted temporary lives until the end of this statement, so the view taken by ParseWide
  // stays valid for the whole parse.
  return ParseWide(WideFromText(text), options, status);
}

}  // namespace shengxia::json
