#pragma once
// libcurl as the notification clients use it (the Bot API, SMTP): set up once
// for the whole process, one easy handle per transfer, freed with its owner,
// on worker threads, and cut short when the caller's function says so.

#include <curl/curl.h>

#include <functional>
#include <memory>

namespace tarnel {

// True once the transfer should stop (the program closing, a dialog gone).
using CancelacionCurl = std::function<bool()>;

struct CurlEasyCleanup {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

// The process-wide set-up, once; every client calls it before its first handle.
void iniciar_curl();

// A handle for one transfer, after the set-up; null when libcurl has none to give.
CurlEasy nuevo_curl();

// Options every transfer of a worker thread takes: no signals (DNS time-outs
// would raise them) and, when `cancelada` is set, a stop once it says so. It
// must outlive the transfer.
void preparar_curl(CURL* c, const CancelacionCurl& cancelada);

}  // namespace tarnel
