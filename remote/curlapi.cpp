// libcurl loaded on first use, its functions looked up by name.
#include "remote/curlapi.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace hm {

namespace {

struct Loaded {
    CurlApi api{};
    bool ok = false;
    std::string error;
};

template <typename F>
bool Find(void* library, const char* name, F& to, std::string& error) {
    to = reinterpret_cast<F>(dlsym(library, name));
    if (!to && error.empty()) error = std::string("libcurl has no ") + name;
    return to != nullptr;
}

Loaded Load() {
    Loaded l;
    // The run-time name of the library this program is built against (Debian's libcurl4).
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        l.error = why ? why : "libcurl.so.4 cannot be loaded";
        std::fprintf(stderr, "FTP is not available: %s\n", l.error.c_str());
        return l;
    }
    CurlApi& a = l.api;
    std::string& e = l.error;
    // Every lookup runs, so the error names the first one missing.
    const bool found = Find(library, "curl_easy_init", a.easy_init, e) &
                       Find(library, "curl_easy_cleanup", a.easy_cleanup, e) &
                       Find(library, "curl_easy_reset", a.easy_reset, e) &
                       Find(library, "curl_easy_setopt", a.easy_setopt, e) &
                       Find(library, "curl_easy_getinfo", a.easy_getinfo, e) &
                       Find(library, "curl_easy_escape", a.easy_escape, e) &
                       Find(library, "curl_free", a.free, e) &
                       Find(library, "curl_slist_append", a.slist_append, e) &
                       Find(library, "curl_slist_free_all", a.slist_free_all, e) &
                       Find(library, "curl_multi_init", a.multi_init, e) &
                       Find(library, "curl_multi_cleanup", a.multi_cleanup, e) &
                       Find(library, "curl_multi_add_handle", a.multi_add_handle, e) &
                       Find(library, "curl_multi_remove_handle", a.multi_remove_handle, e) &
                       Find(library, "curl_multi_perform", a.multi_perform, e) &
                       Find(library, "curl_multi_fdset", a.multi_fdset, e) &
                       Find(library, "curl_multi_poll", a.multi_poll, e) &
                       Find(library, "curl_multi_info_read", a.multi_info_read, e);
    if (!found) {
        std::fprintf(stderr, "FTP is not available: %s\n", e.c_str());
        return l;   // the library stays loaded: nothing else unloads it either
    }
    l.ok = true;
    return l;
}

const Loaded& Library() {
    static const Loaded loaded = Load();   // a function-local static: loaded once, also with several threads
    return loaded;
}

} // namespace

const CurlApi* Curl() { return Library().ok ? &Library().api : nullptr; }

} // namespace hm
