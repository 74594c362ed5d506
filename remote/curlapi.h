// libcurl, opened when the first FTP session starts rather than with the program: FTP is its only user, and the
// library with everything it loads (TLS, LDAP, Kerberos, SSH ...) would add about 17 ms to every start, also to
// the unattended runs that never fetch or publish by FTP.
#pragma once
#include <curl/curl.h>

namespace hm {

// The functions of libcurl that the FTP sessions call.
struct CurlApi {
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    void (*easy_reset)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    char* (*easy_escape)(CURL*, const char*, int);
    void (*free)(void*);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    // The transfers themselves run on a multi handle of the session's, driven by the session's own loop.
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_fdset)(CURLM*, fd_set*, fd_set*, fd_set*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned int, int, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
};

// The library, loaded once on the first call (from any thread); nullptr when it cannot be loaded (standard error
// then says why, once).
const CurlApi* Curl();

} // namespace hm
