#pragma once
// Byte buffers that are about to be overwritten whole, so need no zero fill. Where the
// standard library lacks the *_for_overwrite makers (the C++ library of the WebAssembly
// toolchain), a default-initialised array does the same, in a separate allocation.

#include <cstddef>
#include <memory>

namespace marrow {

template <class T>
[[nodiscard]] std::unique_ptr<T[]> makeUniqueForOverwrite(std::size_t count)
{
#if defined(__cpp_lib_smart_ptr_for_overwrite)
    return std::make_unique_for_overwrite<T[]>(count);
#else
    return std::unique_ptr<T[]>(new T[count]);
#endif
}

template <class T>
[[nodiscard]] std::shared_ptr<T[]> makeSharedForOverwrite(std::size_t count)
{
#if defined(__cpp_lib_smart_ptr_for_overwrite)
    return std::make_shared_for_overwrite<T[]>(count);
#else
    return std::shared_ptr<T[]>(new T[count]);
#endif
}

} // namespace marrow
