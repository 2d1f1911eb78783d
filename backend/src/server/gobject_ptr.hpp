#pragma once
// Owning pointers for GObjects: the reference is dropped with the pointer.
#include <glib-object.h>

#include <memory>

namespace korvi_api {

template <typename T>
struct GUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

}  // namespace korvi_api
