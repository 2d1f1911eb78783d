#pragma once
// What each picker target does with an offer.
#include <string>
#include <vector>

#include "share.hpp"

namespace korvi::share {

// The mail client's compose window with the text as body and the files attached.
std::vector<std::string> mail_command(const Offer& offer);

// Carries out the user's choice. Main thread; failures are logged, nothing is reported back.
void perform(Target target, const Offer& offer);

}  // namespace korvi::share
