// The game's net client: the framework adapter plus the game's two requests.
#pragma once

#include <cstdint>
#include <memory>

#include "online/PimNetClient.h"

class G2NetClient : public PimNetClient {
public:
  G2NetClient(std::unique_ptr<INetClient> transport, INetListener* listener);
  // A client over a new CNetClient3 from the transport library.
  static std::unique_ptr<G2NetClient> create(INetListener* listener);

  // A part of the update file: type 9 with "1", the file identifier and the
  // part number.
  virtual uint32_t requestFilePart(const char* identifier, uint32_t part);
  // The server's text for the user: type 20 with "1" and the number.
  uint32_t requestServerMessage(uint32_t number);
};
