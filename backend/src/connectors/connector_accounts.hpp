#pragma once
// Connectors that can hold several accounts (one sign-in or key each) hand them to one list, so the
// Manage dialog renames, picks the default and disconnects them the same way for every family, and
// a project can choose among them. A family keeps its accounts in its own stored records; each
// account is an object with "id", "label", "status" and, once the user set them, "nickname" and
// "is_default".
#include <functional>
#include <string>

#include "app.hpp"

namespace korvi_api::handlers {

struct AccountFamily {
  // Every connector of the family that has accounts:
  // {"<connector id>": {"name": "<shown name>", "tools": <count>, "accounts": [ ... ]}}.
  std::function<json(App&, const std::string& user)> load;
  // Writes back one connector's whole accounts list after a rename, a new default or a removal.
  // `removed` is the account that went, when one did, so the family can forget its keys.
  std::function<bool(App&, const std::string& user, const std::string& connector, const json& accounts,
                     const json* removed)>
      store;
};

// Called as the program loads (from a file-level constant), once per family.
void add_account_family(AccountFamily family);

// Every connector with accounts, over all families: {"<connector id>": {"name", "tools", "accounts"}},
// each account as the page reads it (ref, label, nickname, is_default, status), exactly one default.
json connector_accounts_of(App& app, const std::string& user);

// The connectors a project's chats can be given (connected built-ins and every connector with an
// account): a list of {"id", "name", "tools"}.
json connected_connectors(App& app, const std::string& user);

}  // namespace korvi_api::handlers
