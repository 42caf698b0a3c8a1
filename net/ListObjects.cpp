/*
 * Keeps a doubly linked list of nodes, each owning a heap copy of a byte buffer and its length,
 * with head, tail and count kept in step. Add and InsertBefore copy the caller's bytes into a new
 * node, and Remove unlinks and destroys one node. Index-based calls walk from the head, so their
 * cost grows with the index. AddText stores strings with their NUL, and TextAt returns one only
 * when a NUL lies inside its length.
 */
#include "net/ListObjects.h"

#include <cstring>

// Null data at the start makes assign's delete[] of the old buffer do nothing.
ListObjects::ListNode::ListNode(const void* bytes, uint32_t size) : data(nullptr), length(0) {
  assign(bytes, size);
}

ListObjects::ListNode::~ListNode() { delete[] data; }

void ListObjects::ListNode::assign(const void* bytes, uint32_t size) {
  // Copy first: `bytes` may point into the old copy.
  char* copy = new char[size ? size : 1];
  if (size && bytes) std::memcpy(copy, bytes, size);
  else if (size) std::memset(copy, 0, size);
  delete[] data;
  data = copy;
  length = size;
}

ListObjects::ListObjects(const ListObjects& other) : ListObjects() { AddList(other); }

// Returns early on self-assignment, since RemoveAll would otherwise destroy the very nodes about
// to be copied.
ListObjects& ListObjects::operator=(const ListObjects& other) {
  if (this == &other) return *this;
  RemoveAll();
  for (ListNode* node = other.head; node; node = node->next) Add(node->data, node->length);
  return *this;
}

ListObjects::~ListObjects() { RemoveAll(); }

ListObjects::ListNode* ListObjects::GetAt(int32_t index, char** data, uint32_t* length) const {
  ListNode* node = GetNodeAt(index);
  if (data) *data = node ? node->data : nullptr;
  if (length) *length = node ? node->length : 0;
  return node;
}

void ListObjects::GetData(const ListNode* node, char** data, uint32_t* length) const {
  if (data) *data = node ? node->data : nullptr;
  if (length) *length = node ? node->length : 0;
}

void ListObjects::SetAt(int32_t index, const void* data, uint32_t length) {
  if (ListNode* node = GetNodeAt(index)) node->assign(data, length);
}

void ListObjects::SetData(ListNode* node, const void* data, uint32_t length) {
  if (node) node->assign(data, length);
}

ListObjects::ListNode* ListObjects::AddList(const ListObjects& other) {
  // Bounded by the count taken before the first append, so adding a list to
  // itself doubles it instead of running forever.
  int32_t items = other.count;
  ListNode* node = other.head;
  // A list of 2 added to itself copies its 2 original nodes and stops at 4, although the walk
  // could go on into the new nodes.
  for (int32_t i = 0; i < items && node; ++i, node = node->next) Add(node->data, node->length);
  return tail;
}

ListObjects::ListNode* ListObjects::Add(const void* data, uint32_t length) {
  ListNode* node = new ListNode(data, length);
  node->prev = tail;
  if (tail) tail->next = node;
  else head = node;
  tail = node;
  ++count;
  return node;
}

ListObjects::ListNode* ListObjects::InsertBefore(ListNode* node, const void* data, uint32_t length) {
  // A null position appends at the tail.
  if (!node) return Add(data, length);
  ListNode* item = new ListNode(data, length);
  item->next = node;
  item->prev = node->prev;
  if (node->prev) node->prev->next = item;
  node->prev = item;
  // Only an insert before the first node moves head; tail never changes here, because the new node
  // always has a successor.
  if (head == node) head = item;
  ++count;
  return item;
}

void ListObjects::Remove(ListNode* node) {
  if (!node) return;
  if (node->next) node->next->prev = node->prev;
  if (node->prev) node->prev->next = node->next;
  // Head and tail are checked separately, so removing the only node leaves both null.
  if (tail == node) tail = node->prev;
  if (head == node) head = node->next;
  --count;
  delete node;
}

void ListObjects::RemoveAll() {
  ListNode* node = head;
  while (node) {
    ListNode* next = node->next;
    delete node;
    node = next;
  }
  head = tail = nullptr;
  count = 0;
}

int32_t ListObjects::GetCount() const { return count; }
ListObjects::ListNode* ListObjects::GetHead() const { return head; }
ListObjects::ListNode* ListObjects::GetNext(const ListNode* node) const { return node ? node->next : nullptr; }
ListObjects::ListNode* ListObjects::GetPrev(const ListNode* node) const { return node ? node->prev : nullptr; }
ListObjects::ListNode* ListObjects::GetTail() const { return tail; }

// Steps index times from the head; a negative index, or one at or past count, yields null.
ListObjects::ListNode* ListObjects::GetNodeAt(int32_t index) const {
  if (index < 0) return nullptr;
  ListNode* node = head;
  while (node && index-- > 0) node = node->next;
  return node;
}

ListObjects::ListNode* ListObjects::AddText(const char* text) {
  if (!text) text = "";
  // The stored length counts the NUL, so "ab" takes 3 bytes and a null text is stored as a single
  // NUL.
  return Add(text, static_cast<uint32_t>(std::strlen(text)) + 1);
}

const char* ListObjects::TextAt(int32_t index) const {
  ListNode* node = GetNodeAt(index);
  if (!node || node->length == 0) return "";
  // An item without a NUL inside its length cannot be read as text safely.
  if (!std::memchr(node->data, 0, node->length)) return "";
  return node->data;
}
