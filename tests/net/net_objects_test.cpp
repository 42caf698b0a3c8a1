// Parameter lists, messages and their body text, packages, Base64.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/CBase64.h"
#include "net/ListObjects.h"
#include "net/NetError.h"
#include "net/NetInformation.h"
#include "net/NetMessage.h"
#include "net/NetPackage.h"

namespace {

// Copies each node's bytes using its stored length, so a trailing NUL stays in the string.
std::vector<std::string> items(const ListObjects& list) {
  std::vector<std::string> out;
  for (ListObjects::ListNode* node = list.GetHead(); node; node = list.GetNext(node))
    out.emplace_back(node->data, node->length);
  return out;
}

// Items as stored, NUL included, read back to front through the prev links.
std::vector<std::string> itemsBackwards(const ListObjects& list) {
  // Inserting each item at the front rebuilds forward order, so the result compares directly with
  // items().
  std::vector<std::string> out;
  for (ListObjects::ListNode* node = list.GetTail(); node; node = list.GetPrev(node))
    out.insert(out.begin(), std::string(node->data, node->length));
  return out;
}

// AddText stores the terminating NUL, so the expected items include it: text("1") is the two bytes
// "1\0".
std::string text(const char* value) { return std::string(value, std::strlen(value) + 1); }

std::string serialize(const NetMessage& message) {
  // The buffer is one byte longer than GetSerializedLength to leave room for the NUL. The string
  // is cut to the returned length, which is 0 when the body does not fit.
  std::vector<char> buffer(message.GetSerializedLength() + 1);
  int32_t length = message.Serialize(buffer.data(), static_cast<uint32_t>(buffer.size()));
  return std::string(buffer.data(), static_cast<size_t>(length));
}

// AddText returns the new node, which is kept as middle so the test can insert before it and
// remove it later.
TEST(ListObjects, EditsKeepLinksAndCount) {
  ListObjects list;
  list.AddText("1");
  ListObjects::ListNode* middle = list.AddText("abc");
  list.AddText("7");
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(items(list), (std::vector<std::string>{text("1"), text("abc"), text("7")}));

  // InsertBefore with an explicit length of 1 stores no NUL, which is why "h" and "m" are expected
  // without text().
  list.InsertBefore(list.GetHead(), "h", 1);
  list.InsertBefore(middle, "m", 1);
  EXPECT_EQ(items(list), (std::vector<std::string>{"h", text("1"), "m", text("abc"), text("7")}));
  // Walking backwards must give the same items, which checks that the prev links agree with the
  // next links.
  EXPECT_EQ(itemsBackwards(list), items(list));
  EXPECT_EQ(list.GetCount(), 5);

  // This removes the head "h", the tail "7" and the middle node "abc", leaving "1\0" and "m".
  list.Remove(list.GetHead());
  list.Remove(list.GetTail());
  list.Remove(middle);
  EXPECT_EQ(items(list), (std::vector<std::string>{text("1"), "m"}));
  EXPECT_EQ(itemsBackwards(list), items(list));
  EXPECT_EQ(list.GetCount(), 2);

  // SetAt replaces item 1 with a longer value. GetAt returns non-null and reports the bytes and
  // their length through its out-parameters.
  list.SetAt(1, "longer", 6);
  char* data = nullptr;
  uint32_t length = 0;
  EXPECT_NE(list.GetAt(1, &data, &length), nullptr);
  EXPECT_EQ(std::string(data, length), "longer");
  // With two items, index 2 is one past the end. Both it and -1 give null.
  EXPECT_EQ(list.GetNodeAt(2), nullptr);
  EXPECT_EQ(list.GetNodeAt(-1), nullptr);
  EXPECT_EQ(list.GetNext(nullptr), nullptr);
  EXPECT_EQ(list.GetPrev(nullptr), nullptr);

  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetHead(), nullptr);
  EXPECT_EQ(list.GetTail(), nullptr);
}

TEST(ListObjects, AddListAndAssignment) {
  ListObjects two;
  two.AddText("a");
  two.AddText("b");
  ListObjects three;
  three.AddText("c");
  three.AddText("d");
  three.AddText("e");
  // AddList appends the other list's items and returns the new tail.
  ListObjects::ListNode* tail = two.AddList(three);
  EXPECT_EQ(two.GetCount(), 5);
  EXPECT_EQ(tail, two.GetTail());
  EXPECT_EQ(items(two), (std::vector<std::string>{text("a"), text("b"), text("c"), text("d"), text("e")}));

  // Adding a list to itself doubles it once.
  three.AddList(three);
  // A count of 6, not endless growth, shows the self-append walks only the original three items.
  EXPECT_EQ(three.GetCount(), 6);

  ListObjects copy;
  copy = two;
  copy = copy;  // self-assignment keeps the items
  EXPECT_EQ(items(copy), items(two));
  // Length 2 stores "z\0". The source list's first item stays "a", so the copy holds its own
  // bytes.
  copy.SetAt(0, "z", 2);  // a copy owns its bytes
  EXPECT_EQ(items(two)[0], text("a"));
}

TEST(ListObjects, TextOfAnItemWithoutNulIsBounded) {
  ListObjects list;
  list.Add("abc", 3);  // no NUL inside the stored length
  // "abc" stored with length 3 has no NUL in range, so TextAt gives "" instead of reading past the
  // item. The out-of-range index 5 also gives "".
  EXPECT_STREQ(list.TextAt(0), "");
  EXPECT_STREQ(list.TextAt(5), "");
  NetMessage message;
  message.GetParams().Add("abc", 3);
  // Each parameter is written between <p> and </p>. The default type 0 appears as "0".
  EXPECT_EQ(serialize(message), "<g44>0<p>abc</p></g44>");
}

TEST(NetMessage, SerializesTheExampleAndParsesItBack) {
  NetMessage message;
  // A new message has priority 2.
  EXPECT_EQ(message.GetPriority(), 2);
  message.SetType(9);
  message.GetParams().Add("1", 2);
  message.GetParams().Add("abc", 4);
  message.GetParams().Add("7", 2);
  const std::string body = "<g44>9<p>1</p><p>abc</p><p>7</p></g44>";
  EXPECT_EQ(serialize(message), body);

  NetMessage parsed;
  parsed.SetPriority(5);
  ASSERT_TRUE(parsed.Parse(body.c_str()));
  EXPECT_EQ(parsed.GetType(), 9);
  // Parse sets the priority back to 2, overwriting the 5 set before it.
  EXPECT_EQ(parsed.GetPriority(), 2);
  // Parsed parameters are stored with a trailing NUL, matching the lengths given to Add above.
  EXPECT_EQ(items(parsed.GetParams()), items(message.GetParams()));
}

struct ParseCase {
  const char* text;
  bool ok;
  int32_t type;
  std::vector<std::string> params;  // as stored, NUL included
};

TEST(NetMessage, ParseTable) {
  // In these cases, a closing </g44> may be missing and text after </g44> is still read for
  // parameters. A <p> inside a parameter is kept literally up to the first </p>. A bare "<g44>" or
  // text before it fails.
  const ParseCase cases[] = {
      {"<g44>12</g44>", true, 12, {}},
      {"<g44>", false, 0, {}},
      {"xx<g44>1</g44>", false, 0, {}},
      {"<g44>5<p></p></g44>", true, 5, {std::string(1, '\0')}},
      {"<g44>5<p>a</p><p>b", true, 5, {text("a")}},  // unterminated parameter not added
      {"<g44>x7<p>a</p></g44>", true, 0, {text("a")}},  // non-digits read as 0
      {"<g44>-3</g44>", true, -3, {}},
      {"<g44>99999999999</g44>", true, INT32_MAX, {}},  // saturates
      {"<g44>1<p>a<p>b</p></g44>", true, 1, {text("a<p>b")}},
      {"<g44>1</g44", true, 1, {}},
      {"<g44>1<p>a</p></g44><p>b</p>", true, 1, {text("a"), text("b")}},
      {"", false, 0, {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    NetMessage message;
    // Every message starts out holding "old". The expected parameters leave it out, so a
    // successful Parse clears the list first.
    message.GetParams().AddText("old");
    EXPECT_EQ(message.Parse(c.text), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(message.GetType(), c.type);
    EXPECT_EQ(items(message.GetParams()), c.params);
  }
  // The length-bounded form stops at the bound and at a NUL.
  NetMessage message;
  // The bound of 20 is exactly the length of "<g44>1<p>a</p></g44>", so the trailing GARBAGE is
  // never read.
  EXPECT_TRUE(message.Parse("<g44>1<p>a</p></g44>GARBAGE", 20));
  EXPECT_EQ(message.GetParams().GetCount(), 1);
  // The text is "<g44>", a NUL, then "</g44>". Parsing stops at the NUL and fails, just as a bare
  // "<g44>" does.
  EXPECT_FALSE(message.Parse(std::string("<g44>\0</g44>", 12).c_str(), 12));
}

TEST(NetMessage, EmptyParameterRoundTrip) {
  NetMessage message;
  message.SetType(3);
  // AddText("") stores a single NUL. It is written as an empty parameter and parses back to one
  // node of length 1.
  message.GetParams().AddText("");
  EXPECT_EQ(serialize(message), "<g44>3<p></p></g44>");
  NetMessage parsed;
  ASSERT_TRUE(parsed.Parse(serialize(message).c_str()));
  ASSERT_EQ(parsed.GetParams().GetCount(), 1);
  EXPECT_EQ(parsed.GetParams().GetHead()->length, 1u);
}

TEST(NetMessage, SerializeCapacity) {
  NetMessage message;
  message.SetType(42);
  message.GetParams().AddText("x");
  const std::string body = "<g44>42<p>x</p></g44>";
  // The buffer is filled with '#' so it can be seen that a failed Serialize writes nothing.
  std::vector<char> buffer(64, '#');
  // Text and NUL must both fit: exactly the text length is too small.
  EXPECT_EQ(message.Serialize(buffer.data(), static_cast<uint32_t>(body.size())), 0);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(message.Serialize(buffer.data(), static_cast<uint32_t>(body.size() + 1)), static_cast<int32_t>(body.size()));
  EXPECT_STREQ(buffer.data(), body.c_str());
  // The computed length is 23, two more than the 21 characters of this body.
  EXPECT_EQ(message.GetSerializedLength(), 5u + 4 + 3 + 1 + 4 + 6);

  // A type code of five digits passes the length callers compute.
  message.SetType(12345);
  std::vector<char> exact(message.GetSerializedLength() + 1);
  // With type 12345 the body grows to 24 characters and needs 25 with its NUL. A buffer of
  // GetSerializedLength() + 1 holds only 24, so Serialize returns 0.
  EXPECT_EQ(message.Serialize(exact.data(), static_cast<uint32_t>(exact.size())), 0);
}

TEST(NetObjects, ClonesAreDeep) {
  NetMessage message;
  message.SetType(7);
  message.SetPriority(4);
  message.GetParams().AddText("p");
  auto* inner = new NetMessage;
  inner->SetType(99);
  message.SetAttached(inner);

  // The clone copies the type, the priority and the parameters. Its attached message is a separate
  // object with the same type.
  std::unique_ptr<NetMessage> clone(message.Clone());
  EXPECT_EQ(clone->GetType(), 7);
  EXPECT_EQ(clone->GetPriority(), 4);
  EXPECT_EQ(items(clone->GetParams()), items(message.GetParams()));
  ASSERT_NE(clone->GetAttached(), nullptr);
  EXPECT_NE(clone->GetAttached(), inner);
  EXPECT_EQ(static_cast<NetMessage*>(clone->GetAttached())->GetType(), 99);

  NetPackage package;
  package.SetKind(NetPackage::KindError);
  // The error's related object is a clone of the message.
  NetError error(11, message.Clone());
  package.SetObject(&error);
  package.SetObject(package.GetObject());  // replacing by a clone of itself is safe
  // Cloning the package clones the error, and with it the related message, so the clone's related
  // pointer differs from the original's.
  std::unique_ptr<NetPackage> packageClone(package.Clone());
  EXPECT_EQ(packageClone->GetKind(), NetPackage::KindError);
  auto* clonedError = static_cast<NetError*>(packageClone->GetObject());
  EXPECT_EQ(clonedError->GetCode(), 11u);
  ASSERT_NE(clonedError->GetRelated(), nullptr);
  EXPECT_NE(clonedError->GetRelated(), error.GetRelated());

  // A null related object stays null in the clone.
  NetInformation information(3, 4, 5, nullptr);
  std::unique_ptr<NetInformation> informationClone(information.Clone());
  EXPECT_EQ(informationClone->GetCode(), 3u);
  EXPECT_EQ(informationClone->GetValue1(), 4);
  EXPECT_EQ(informationClone->GetValue2(), 5);
  EXPECT_EQ(informationClone->GetRelated(), nullptr);
}

struct Base64Case {
  std::string bytes;
  std::string encoded;
};

TEST(CBase64, EncodeDecodeTable) {
  const Base64Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  CBase64 base64;
  for (const Base64Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    // Encode returns the text length plus 1 for the NUL, and the capacity for n bytes is at most
    // 2n + 3.
    std::vector<char> text(CBase64::EncodeCapacity(static_cast<uint32_t>(c.bytes.size())));
    EXPECT_EQ(base64.Encode(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), text.data()),
              static_cast<int32_t>(c.encoded.size() + 1));
    EXPECT_STREQ(text.data(), c.encoded.c_str());
    EXPECT_LE(text.size(), 2 * c.bytes.size() + 3);

    std::vector<char> bytes(CBase64::DecodeCapacity(static_cast<uint32_t>(c.encoded.size())) + 1);
    int32_t decoded = base64.Decode(c.encoded.data(), static_cast<uint32_t>(c.encoded.size()), bytes.data());
    // Decode counts whole groups of four characters, rounding up, and gives three bytes per group,
    // so "Zg==" gives 3. DataLength discounts the padding and gives the true byte count.
    EXPECT_EQ(decoded, static_cast<int32_t>((c.encoded.size() + 3) / 4 * 3));
    EXPECT_EQ(std::string(bytes.data(), c.bytes.size()), c.bytes);
    EXPECT_EQ(CBase64::DataLength(c.encoded.data(), static_cast<uint32_t>(c.encoded.size())), c.bytes.size());
  }
}

TEST(CBase64, FillDecodesToCountedZeroBytes) {
  CBase64 base64;
  char out[3] = {'#', '#', '#'};
  // Padding decodes to zero bytes that are still counted in the three. A text length of 0 decodes
  // nothing.
  EXPECT_EQ(base64.Decode("Zg==", 4, out), 3);
  EXPECT_EQ(out[0], 'f');
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(base64.Decode("Zg==", 0, out), 0);
}

TEST(CBase64, ShortGroupsAndForeignCharacters) {
  CBase64 base64;
  struct Case {
    std::string text;
    int32_t decoded;
    uint32_t data;
  } cases[] = {
      {"Zg", 3, 1},      // short last group
      {"Z", 3, 0},
      {"Zm9vY", 6, 3},
      {"\x80\xff!*", 3, 3},  // outside the alphabet: zero bits, never outside the table
      {"====", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<char> out(CBase64::DecodeCapacity(static_cast<uint32_t>(c.text.size())));
    EXPECT_EQ(base64.Decode(c.text.data(), static_cast<uint32_t>(c.text.size()), out.data()), c.decoded);
    EXPECT_EQ(CBase64::DataLength(c.text.data(), static_cast<uint32_t>(c.text.size())), c.data);
  }
}

}  // namespace
