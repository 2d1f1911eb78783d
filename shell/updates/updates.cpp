#include "updates.hpp"

namespace korvi::updates {

void update_check(fw::App&, const fw::InvocationPtr& inv) { inv->reject(nullptr); }
void update_install_now(fw::App&, const fw::InvocationPtr& inv) { inv->reject(nullptr); }
void install_on_exit(fw::App&) {}

}  // namespace korvi::updates
