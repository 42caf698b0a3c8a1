#include "platform/backend.h"
#include "platform/data_link_impl.h"
#include "platform/kernel.h"

namespace plat {

const NetBackend& netBackend() { return detail::backendTable<NetBackend>(detail::kRealNet, detail::kHeadlessNet); }

DataLink::DataLink()
    : impl_(netBackend().makeLink()) {
  impl_->event = createEvent(true, false);
}

DataLink::~DataLink() {
  impl_->release();
  closeHandle(impl_->event);
}

bool DataLink::connect() {
  if (!impl_->connect()) return false;
  // The first status is news to the watcher as much as any later change.
  setEvent(impl_->event);
  return true;
}

void DataLink::release() { impl_->release(); }
DWORD DataLink::status() const { return impl_->status(); }
HANDLE DataLink::statusEvent() const { return impl_->event; }

int networkType(std::string* device) {
  return netBackend().networkType(device);
}

}  // namespace plat
