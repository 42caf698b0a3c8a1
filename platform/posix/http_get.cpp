// HTTP GET with libcurl, for waking a data link and checking that it carries.
#include <curl/curl.h>

#include <mutex>

#include "platform/net.h"

namespace plat {
namespace {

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
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (body) body->clear();
  CURL* handle = curl_easy_init();
  if (!handle) {
    if (error) *error = "cannot start a transfer";
    return 0;
  }
  Sink sink{body, maxBytes};
  char message[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // Only web pages: a browse target must not reach files or other schemes.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, message);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/*");
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  CURLcode result = curl_easy_perform(handle);
  long status = 0;
  if (result == CURLE_OK) curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  else if (error) *error = message[0] ? message : curl_easy_strerror(result);
  curl_slist_free_all(headers);
  curl_easy_cleanup(handle);
  return status;
}

}  // namespace plat
