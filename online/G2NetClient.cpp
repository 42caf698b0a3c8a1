/*
 * Builds the game's two requests as lists of text parameters and passes them to the framework's
 * senders, and creates the client over a new transport.
 */
#include "online/G2NetClient.h"

#include <cstring>
#include <string>

#include "net/ListObjects.h"
#include "net/NetMessage.h"
#include "net/Protocol.h"
#include "transport/CNetClient3.h"

namespace {

void addText(ListObjects& list, const std::string& text) {
  // The size includes the NUL, so each item has the text-item form that TextAt and the message
  // serializer read.
  list.Add(text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

}  // namespace

G2NetClient::G2NetClient(std::unique_ptr<INetClient> transport, INetListener* listener)
    : PimNetClient(std::move(transport), listener) {}

std::unique_ptr<G2NetClient> G2NetClient::create(INetListener* listener) {
  return std::make_unique<G2NetClient>(std::make_unique<CNetClient3>(), listener);
}

uint32_t G2NetClient::requestFilePart(const char* identifier, uint32_t part) {
  ListObjects params;
  addText(params, "1");
  // A null identifier travels as an empty field rather than being dereferenced.
  addText(params, identifier ? identifier : "");
  addText(params, std::to_string(part));
  return sendType9(params);
}

uint32_t G2NetClient::requestServerMessage(uint32_t number) {
  NetMessage message;
  message.SetType(netproto::MsgServerText);
  message.SetPriority(2);
  addText(message.GetParams(), "1");
  addText(message.GetParams(), std::to_string(number));
  return sendMessage(&message);
}
