/*
 * Gives each transfer its own easy handle and lets the caller's function cut it short from
 * libcurl's progress callback.
 */
#include "notify/curl_comun.h"

#include <mutex>

namespace tarnel {

namespace {

// A non-zero result makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK; an empty
// function lets it run on.
int progreso(void* cancelada, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& cancel = *static_cast<const CancelacionCurl*>(cancelada);
  return cancel && cancel() ? 1 : 0;
}

}  // namespace

void iniciar_curl() {
  static std::once_flag una_vez;
  std::call_once(una_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy nuevo_curl() {
  iniciar_curl();
  return CurlEasy(curl_easy_init());
}

void preparar_curl(CURL* c, const CancelacionCurl& cancelada) {
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (cancelada) {
    // libcurl calls the progress function only while NOPROGRESS is 0.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progreso);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<CancelacionCurl*>(&cancelada));
  }
}

}  // namespace tarnel
