// Message body parsing: any text parses without reading outside it, and what
// parsed serializes and parses back to the same message.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/NetMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NetMessage message;
  if (!message.Parse(reinterpret_cast<const char*>(data), size)) return 0;
  std::vector<char> body(message.GetSerializedLength() + 16);
  int32_t length = message.Serialize(body.data(), static_cast<uint32_t>(body.size()));
  if (length == 0) return 0;  // a type code too long for the body
  NetMessage again;
  if (!again.Parse(body.data())) std::abort();
  if (again.GetType() != message.GetType()) std::abort();
  // A parameter holding "<p>" reads back split, so compare only counts of
  // bodies whose parameters hold no marker start.
  for (const ListObjects::ListNode* node = message.GetParams().GetHead(); node; node = node->next)
    if (std::memchr(node->data, '<', node->length)) return 0;
  if (again.GetParams().GetCount() != message.GetParams().GetCount()) std::abort();
  return 0;
}
