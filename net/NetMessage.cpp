/*
 * Converts a message to and from its body text and deep-copies it. Serialize and
 * GetSerializedLength walk the parameters with the same per-field sum, and Parse rebuilds type,
 * priority and parameters from text. Every parameter is measured through textLength, so the
 * written text of each stops at the first NUL of its stored copy. The attached object is owned and
 * replaced only through SetAttached.
 */
#include "net/NetMessage.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "net/Markers.h"
#include "net/NetNumber.h"

using namespace netmark;

namespace {

// A parameter read as NUL-terminated text, never past its stored bytes.
size_t textLength(const ListObjects::ListNode* node) {
  // Text items keep their NUL inside the stored length, so strnlen returns the text without it; a
  // copy with no NUL is capped at its stored bytes.
  return node->data ? strnlen(node->data, node->length) : 0;
}

}  // namespace

NetMessage::NetMessage(const NetMessage& other)
    : NetObject(other), type(other.type), priority(other.priority), params(other.params),
      attached(other.attached ? other.attached->Clone() : nullptr) {}

NetMessage& NetMessage::operator=(const NetMessage& other) {
  if (this == &other) return *this;
  type = other.type;
  priority = other.priority;
  params = other.params;
  // The clone exists before SetAttached deletes the old attached object.
  SetAttached(other.attached ? other.attached->Clone() : nullptr);
  return *this;
}

NetMessage::~NetMessage() { delete attached; }

NetMessage* NetMessage::Clone() const { return new NetMessage(*this); }

void NetMessage::SetAttached(NetObject* object) {
  if (object == attached) return;
  delete attached;
  attached = object;
}

uint32_t NetMessage::GetSerializedLength() const {
  // The 4 reserves the type's digits: with no parameters the result is 5 + 4 + 6 = 15.
  size_t total = length(BodyStart) + 4 + length(BodyEnd);
  for (const ListObjects::ListNode* node = params.GetHead(); node; node = node->next)
    total += length(FieldStart) + textLength(node) + length(FieldEnd);
  return static_cast<uint32_t>(total);
}

int32_t NetMessage::Serialize(char* output, uint32_t capacity) const {
  char number[16];
  int digits = std::snprintf(number, sizeof number, "%d", static_cast<int>(type));
  // Example: type 9 with parameters "1" and "abc" gives 5 + 1 + 6 + (3 + 1 + 4) + (3 + 3 + 4) =
  // 30, so capacity must be at least 31.
  size_t total = length(BodyStart) + static_cast<size_t>(digits) + length(BodyEnd);
  for (const ListObjects::ListNode* node = params.GetHead(); node; node = node->next)
    total += length(FieldStart) + textLength(node) + length(FieldEnd);
  // The text and its NUL must both fit.
  if (!output || total + 1 > capacity) return 0;

  char* out = output;
  auto put = [&out](const char* bytes, size_t size) {
    std::memcpy(out, bytes, size);
    out += size;
  };
  put(BodyStart, length(BodyStart));
  put(number, static_cast<size_t>(digits));
  for (const ListObjects::ListNode* node = params.GetHead(); node; node = node->next) {
    put(FieldStart, length(FieldStart));
    put(node->data, textLength(node));
    put(FieldEnd, length(FieldEnd));
  }
  put(BodyEnd, length(BodyEnd));
  *out = '\0';
  return static_cast<int32_t>(total);
}

bool NetMessage::Parse(const char* text) { return text && Parse(text, std::strlen(text)); }

bool NetMessage::Parse(const char* text, size_t size) {
  if (!text) return false;
  std::string_view body(text, strnlen(text, size));
  if (body.size() < length(BodyStart) + length(BodyEnd) || !body.starts_with(BodyStart)) return false;

  size_t position = length(BodyStart);
  // The type runs from the marker to the first '<', or to the end when there is none; readInt
  // turns text that is not a number into 0.
  size_t typeEnd = body.find('<', position);
  if (typeEnd == std::string_view::npos) typeEnd = body.size();
  type = netnum::readInt(body.data() + position, typeEnd - position);
  priority = 2;
  // Nothing is changed before the prefix checks pass, so a rejected body leaves the message as it
  // was.
  params.RemoveAll();

  position = typeEnd;
  for (;;) {
    size_t open = body.find(FieldStart, position);
    // The loop ends at the first missing "<p>" or unclosed field, and the closing "</g44>" is
    // never checked. Example: "<g44>9<p>1</p><p>ab" yields type 9 and only the parameter "1".
    if (open == std::string_view::npos) break;
    size_t first = open + length(FieldStart);
    size_t close = body.find(FieldEnd, first);
    if (close == std::string_view::npos) break;
    // Stored as text: the bytes and a NUL.
    ListObjects::ListNode* node = params.Add(nullptr, static_cast<uint32_t>(close - first + 1));
    std::memcpy(node->data, body.data() + first, close - first);
    node->data[close - first] = '\0';
    position = close + length(FieldEnd);
  }
  return true;
}
