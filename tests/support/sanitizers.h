// Whether this build runs under AddressSanitizer: its shadow memory makes address-space caps and
// resident-size bounds meaningless, so the tests that use them know to leave them out.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define GM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GM_ASAN 1
#endif
#endif
