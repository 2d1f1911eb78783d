// A call from a page and its single answer.
#include "app_impl.hpp"

namespace korvi::fw {

Invocation::Invocation(std::string cmd, json args, std::string window, bool local_origin, std::shared_ptr<Responder> r)
    : cmd_(std::move(cmd)),
      args_(std::move(args)),
      window_(std::move(window)),
      local_origin_(local_origin),
      responder_(std::move(r)) {}

Invocation::~Invocation() {
  // A call nobody answered must not leave the page's promise pending forever.
  if (responder_) responder_->answer(false, nullptr, responder_);
}

void Invocation::resolve(json value) { responder_->answer(true, std::move(value), responder_); }
void Invocation::reject(json value) { responder_->answer(false, std::move(value), responder_); }

}  // namespace korvi::fw
