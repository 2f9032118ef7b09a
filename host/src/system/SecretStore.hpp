#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "bridge/ServiceError.hpp"

namespace orvane {

// Named secrets in the operating system's protected credential store (Secret Service here,
// the Keychain on macOS), under the application identifier. Where no store can be reached every
// call fails with "secret store unavailable: " and the reason, so that the page can keep the
// secret elsewhere; nothing is ever written in the clear. Values are never logged.
class SecretStore {
  public:
    explicit SecretStore(QString service);

    // The value, or nothing when no secret has this name.
    void get(const QString& name, std::function<void(ServiceResult<std::optional<QString>>)> done);
    void set(const QString& name, const QString& value,
             std::function<void(ServiceResult<bool>)> done);
    // Deleting a secret that is not there is no error.
    void remove(const QString& name, std::function<void(ServiceResult<bool>)> done);

  private:
    QString service_;
};

}  // namespace orvane
