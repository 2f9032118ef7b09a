#pragma once

#include <QString>
#include <QStringList>

#include "bridge/CommandRegistry.hpp"
#include "bridge/ServiceError.hpp"

namespace orvane {

// The service operations granted to the page, by command name: one fixed set compiled into the
// host. Only these are registered; any other name is refused by the command registry before
// anything runs.
const QStringList& grantedServiceCommands();

// Registers service commands with the registry, each only when the granted set lists it.
class ServiceCommands {
  public:
    explicit ServiceCommands(CommandRegistry& registry) : registry_(registry) {}

    void add(const QString& name, CommandHandler handler);
    void addSync(const QString& name,
                 std::function<ServiceResult<QJsonValue>(const CommandArguments&)> handler);

    static CommandResult toCommandResult(const ServiceResult<QJsonValue>& result);

  private:
    CommandRegistry& registry_;
};

}  // namespace orvane
