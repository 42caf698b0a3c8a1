// An ordered, doubly linked list of byte strings; every item owns a private
// heap copy of its bytes, stored with exactly the length given (text items
// carry their terminating NUL). The game reads message parameters through it
// and the transport library builds them, so the virtual slot order and the
// field order are shared between the two.
#pragma once

#include <cstdint>

class ListObjects {
public:
  class ListNode {
  public:
    ListNode(const void* data, uint32_t length);
    virtual ~ListNode();  // frees the byte copy
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    char* data;
    uint32_t length;
    ListNode* next = nullptr;
    ListNode* prev = nullptr;

    // Replaces the bytes by a fresh copy.
    void assign(const void* bytes, uint32_t size);
  };

  ListObjects() = default;
  ListObjects(const ListObjects& other);
  ListObjects& operator=(const ListObjects& other);

  // Slot order 0..14; do not reorder.
  virtual ~ListObjects();
  // Requires index < count; writes the node's data and length.
  virtual ListNode* GetAt(int32_t index, char** data, uint32_t* length) const;
  virtual void GetData(const ListNode* node, char** data, uint32_t* length) const;
  virtual void SetAt(int32_t index, const void* data, uint32_t length);
  virtual void SetData(ListNode* node, const void* data, uint32_t length);
  // Appends copies of every item of `other`; returns the new tail.
  virtual ListNode* AddList(const ListObjects& other);
  virtual ListNode* Add(const void* data, uint32_t length);
  // Links a copy directly before `node` (the new head when node was the head).
  virtual ListNode* InsertBefore(ListNode* node, const void* data, uint32_t length);
  virtual void Remove(ListNode* node);
  virtual void RemoveAll();
  virtual int32_t GetCount() const;
  virtual ListNode* GetHead() const;
  virtual ListNode* GetNext(const ListNode* node) const;  // null for null
  virtual ListNode* GetPrev(const ListNode* node) const;  // null for null
  virtual ListNode* GetTail() const;

  // Walks from the head; null when the list ends first (or index < 0).
  ListNode* GetNodeAt(int32_t index) const;

  // Convenience for readers and producers of text items (not in the table).
  // Adds `text` with its NUL; a null text is stored as the empty text.
  ListNode* AddText(const char* text);
  // The item read as text, bounded by its stored length: never reads past
  // the copy even when it holds no NUL. Empty for an index past the end.
  const char* TextAt(int32_t index) const;

private:
  ListNode* head = nullptr;
  ListNode* tail = nullptr;
  int32_t count = 0;
};
