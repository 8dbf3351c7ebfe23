// SYSY_SANITIZED is defined in builds instrumented by AddressSanitizer.
#ifndef SYSY_SANITIZED_H
#define SYSY_SANITIZED_H

#if defined(__SANITIZE_ADDRESS__)
#define SYSY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SYSY_SANITIZED 1
#endif
#endif

#endif
