#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "AppFolders.hpp"
#include "CommandArguments.hpp"
#include "ServiceError.hpp"

namespace orvane {

// Typed readers of the arguments of a service call; their errors name the argument and the
// command, in the same form as the host's other argument errors.
ServiceResult<QString> stringArgument(const CommandArguments& args, const QString& key);
ServiceResult<std::optional<QString>> optionalStringArgument(const CommandArguments& args,
                                                             const QString& key);
ServiceResult<bool> flagArgument(const CommandArguments& args, const QString& key, bool fallback);
ServiceResult<QStringList> stringListArgument(const CommandArguments& args, const QString& key);
ServiceResult<std::optional<BaseFolder>> baseFolderArgument(const CommandArguments& args);

}  // namespace orvane
