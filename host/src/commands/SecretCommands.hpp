#pragma once

#include "bridge/CommandRegistry.hpp"
#include "system/SecretStore.hpp"

namespace orvane {

// secrets_get {name} → the value or null; secrets_set {name, value}; secrets_delete {name}.
void registerSecretCommands(CommandRegistry& commands, SecretStore& store);

}  // namespace orvane
