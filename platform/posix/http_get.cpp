// HTTP GET with libcurl, for waking a data link and checking that it carries.
// libcurl is loaded on the first request, not with the program: it brings a
// whole tree of libraries (TLS, Kerberos, LDAP, SSH) that the game, which
// rarely makes such a request, would otherwise carry resident from its start.
#include <curl/curl.h>
#include <dlfcn.h>

#include <mutex>
#include <string>
#include <type_traits>

#include "platform/net.h"

namespace plat {
namespace {

struct Curl {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
  std::string error;
};

// Loaded once and kept for the life of the program; null with the reason in
// `error` when the library or one of its functions is missing.
const Curl* curl(std::string* error) {
  static Curl loaded;
  static bool ready = false;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* reason = ::dlerror();
      loaded.error = std::string("cannot load libcurl: ") + (reason ? reason : "unknown reason");
      return;
    }
    bool complete = true;
    auto bind = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
      complete = complete && function != nullptr;
    };
    bind(loaded.globalInit, "curl_global_init");
    bind(loaded.easyInit, "curl_easy_init");
    bind(loaded.easySetopt, "curl_easy_setopt");
    bind(loaded.easyPerform, "curl_easy_perform");
    bind(loaded.easyGetinfo, "curl_easy_getinfo");
    bind(loaded.easyStrerror, "curl_easy_strerror");
    bind(loaded.easyCleanup, "curl_easy_cleanup");
    bind(loaded.slistAppend, "curl_slist_append");
    bind(loaded.slistFreeAll, "curl_slist_free_all");
    if (!complete) {
      loaded.error = "libcurl lacks a function it should have";
      return;
    }
    loaded.globalInit(CURL_GLOBAL_DEFAULT);
    ready = true;
  });
  if (!ready && error) *error = loaded.error;
  return ready ? &loaded : nullptr;
}

struct Sink {
  std::string* body;
  size_t maxBytes;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t length = size * count;
  if (sink->body && sink->body->size() < sink->maxBytes) {
    size_t room = sink->maxBytes - sink->body->size();
    sink->body->append(data, length < room ? length : room);
  }
  return length;
}

}  // namespace

long httpGet(const std::string& url, const std::string& agent, int timeoutMs, size_t maxBytes,
             std::string* body, std::string* error) {
  if (body) body->clear();
  const Curl* api = curl(error);
  if (!api) return 0;
  CURL* handle = api->easyInit();
  if (!handle) {
    if (error) *error = "cannot start a transfer";
    return 0;
  }
  Sink sink{body, maxBytes};
  char message[CURL_ERROR_SIZE] = {};
  api->easySetopt(handle, CURLOPT_URL, url.c_str());
  api->easySetopt(handle, CURLOPT_USERAGENT, agent.c_str());
  api->easySetopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
  api->easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
  api->easySetopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // Only web pages: a browse target must not reach files or other schemes.
  api->easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easySetopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  api->easySetopt(handle, CURLOPT_WRITEFUNCTION, collect);
  api->easySetopt(handle, CURLOPT_WRITEDATA, &sink);
  api->easySetopt(handle, CURLOPT_ERRORBUFFER, message);
  curl_slist* headers = api->slistAppend(nullptr, "Content-Type: text/*");
  headers = api->slistAppend(headers, "Cache-Control: no-cache");
  api->easySetopt(handle, CURLOPT_HTTPHEADER, headers);
  CURLcode result = api->easyPerform(handle);
  long status = 0;
  if (result == CURLE_OK) api->easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  else if (error) *error = message[0] ? message : api->easyStrerror(result);
  api->slistFreeAll(headers);
  api->easyCleanup(handle);
  return status;
}

}  // namespace plat
