// TARNIX_TEST_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer, whose shadow
// memory and quarantine make the process's own memory figures meaningless.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TARNIX_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNIX_TEST_ADDRESS_SANITIZER 1
#endif
#endif
