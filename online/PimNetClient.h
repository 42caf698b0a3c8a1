// The framework's net client adapter. It owns a transport client, builds the
// framework's standard request messages, and moves everything the transport
// reports from the transport's threads to the window thread: the transport's
// handler moves each package's object into its queue (no copy) and posts
// PIM_WM_NETQUEUE to the main window; the screen base that receives it has the
// update session call processPackage, which hands one package to the listener.
//
// Only one adapter exists at a time; the transport's handler finds it through
// a process-wide pointer. The order of the virtual operations is the
// adapter's slot order: do not reorder.
#pragma once

#include <cstdint>
#include <memory>

#include "net/NetClientParams.h"
#include "shell/PimSafeList.h"
#include "transport/INetClient.h"

class INetListener;
class ListObjects;
class NetMessage;
class NetPackage;

class PimNetClient {
public:
  // Takes the transport, installs the handler in it and becomes the
  // process-wide adapter. Closed until an open succeeds.
  PimNetClient(std::unique_ptr<INetClient> transport, INetListener* listener);
  PimNetClient(const PimNetClient&) = delete;
  PimNetClient& operator=(const PimNetClient&) = delete;

  // Closes the transport when still open, destroys it, drops pending
  // notifications and queued packages without calling the listener.
  virtual ~PimNetClient();
  // Copies the settings and opens the transport. Returns the closed flag:
  // true means the transport could not be opened.
  virtual bool open(NetClientParams& params);
  virtual enNETTYPE getNetworkType();
  virtual bool login(const char* user, const char* password, const char* text3, uint32_t number, const char* text4,
                     const char* text5);
  // The builders send one message with the given parameters and return the
  // transport's send sequence number.
  virtual uint32_t sendType2(const ListObjects& params);
  virtual uint32_t sendType3(const ListObjects& params);
  virtual uint32_t sendType4(const char* text, const ListObjects& params);
  virtual uint32_t sendType11();
  virtual uint32_t sendType6(uint32_t number, const ListObjects& params, int32_t priority);
  virtual uint32_t sendType5(const ListObjects& params);
  virtual uint32_t sendType5Value(uint32_t number);
  virtual uint32_t sendType8(const ListObjects& params);
  virtual uint32_t sendType8B(const ListObjects& params);
  virtual uint32_t sendType9(const ListObjects& params);
  virtual uint32_t sendType10(uint32_t number, const void* bytes, uint32_t length, int32_t priority);
  // Forwards to the second client's sendType6 (priority 2); 0 without one.
  virtual uint32_t callSecondary(uint32_t number, const ListObjects& params);
  // With `clear`, drops pending notifications and queued packages first.
  // Returns the new closed flag.
  virtual bool close(bool clear);
  virtual uint32_t sendMessage(const NetMessage* message);
  virtual void setListener(INetListener* listener);

  // The handler installed in the transport; runs on the transport's threads.
  static bool onTransportPackage(NetPackage* package);
  // On the window thread, for one PIM_WM_NETQUEUE: hands the first queued
  // package to the listener. False when nothing was queued.
  bool processPackage();

  bool closed() const { return closed_; }
  size_t queuedPackages() { return queue_.count(); }

private:
  uint32_t sendBuilt(int32_t type, int32_t priority, const ListObjects* head, const ListObjects* tail);
  void dropPendingNotifications();

  NetClientParams params_{};
  INetListener* listener_ = nullptr;
  std::unique_ptr<INetClient> transport_;
  std::unique_ptr<PimNetClient> secondary_;  // nothing installs one
  PimSafeList<NetPackage> queue_;
  bool closed_ = true;
};
