#pragma once

#include "commands/ServiceCommands.hpp"
#include "system/SecretStore.hpp"

namespace orvane {

// secrets_get {name} → the value or null; secrets_set {name, value}; secrets_delete {name}.
void registerSecretCommands(ServiceCommands& commands, SecretStore& store);

}  // namespace orvane
