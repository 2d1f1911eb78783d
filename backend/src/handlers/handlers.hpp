#pragma once
// Every live handler, grouped by the feature file that defines it.
#include "app.hpp"

namespace korvi_api::handlers {

// session.cpp
Reply health(App&, Request&);
}  // namespace korvi_api::handlers
