// A received stream cut into reads of random size, through the receive cache,
// header analysis, dispatch and reassembly, with a recording seam. The first
// byte picks the role, the carrier and whether the client is logged in; then
// each read is one length byte (scaled to 1..2600) and that many bytes.
#include <cstdint>
#include <cstdlib>

#include "tests/transport_wire/RecordingSeam.h"
#include "transport/CPacketLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t setup = data[0];
  RecordingSeam seam;
  seam.loggedIn = setup & 1;
  seam.awaiting = setup & 2;
  CPacketLayer layer(seam, (setup & 4) ? CPacketLayer::Role::Server : CPacketLayer::Role::Client);
  layer.SetConnectionType(static_cast<int32_t>((setup >> 3) % 4) - 1);
  layer.SetHost("host");
  layer.SetLoginPending(true);
  if (setup & 0x20) layer.SetSessionID("S");

  size_t position = 1;
  while (position < size) {
    size_t length = 1 + (static_cast<size_t>(data[position++]) * 2600) / 256;
    if (length > size - position) length = size - position;
    layer.OnReceived(reinterpret_cast<const char*>(data + position), static_cast<uint32_t>(length));
    position += length;
    seam.now += 20000;
    layer.OnTimer();
    // Keep memory bounded by the input, as the owner's threads would.
    seam.writes.clear();
    seam.writeTypes.clear();
    seam.delivered.clear();
    while (NetMessage* front = layer.OutputStore().FrontByPriority()) layer.OutputStore().PopFront(front->GetPriority());
  }
  if (layer.PieceStore().GetCount() > CPacketLayer::MaxStoredPieces) std::abort();
  layer.OutputStore().ClearPriorityLists();
  layer.InputStore().ClearMessages();
  layer.PieceStore().ClearMessages();
  layer.SentStore().ClearSent();
  return 0;
}
