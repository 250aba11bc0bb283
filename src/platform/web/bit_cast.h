// Forced into every source of the web build (-include): the C++ library of
// the web toolchain lacks std::bit_cast, which the compiler's builtin gives
// with the same meaning (the object representation, reinterpreted).
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
