/*
 * Wraps QtKeychain read, write and delete jobs for one service name. Each job is asynchronous and
 * answers done once, from its finished signal. Every job is built by newJob with auto-delete on
 * and no insecure fallback.
 */
#include "system/SecretStore.hpp"

#include <qt6keychain/keychain.h>

#include <utility>

namespace orvane {
namespace {

// Only the keychain's error text goes into the message; the secret's value never does.
ServiceError unavailable(const QKeychain::Job& job) {
    return failure(QStringLiteral("secret store unavailable: %1").arg(job.errorString()));
}

template <typename JobType>
JobType* newJob(const QString& service, const QString& name) {
    auto* job = new JobType(service);
    // The job deletes itself after finished, so its pointer must not be used after the callback.
    job->setAutoDelete(true);
    // Never fall back to a plain-text file.
    job->setInsecureFallback(false);
    // The secret's name is the key, and service_ is the service it is stored under.
    job->setKey(name);
    return job;
}

}  // namespace

SecretStore::SecretStore(QString service) : service_(std::move(service)) {}

void SecretStore::get(const QString& name,
                      std::function<void(ServiceResult<std::optional<QString>>)> done) {
    auto* job = newJob<QKeychain::ReadPasswordJob>(service_, name);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [job, done = std::move(done)](QKeychain::Job*) {
                         // NoError gives the value. EntryNotFound gives an empty optional, not an
                         // error. Any other error means the store is unavailable.
                         if (job->error() == QKeychain::NoError)
                             done(std::optional<QString>(job->textData()));
                         else if (job->error() == QKeychain::EntryNotFound)
                             done(std::optional<QString>());
                         else
                             done(unavailable(*job));
                     });
    // The job is started only after finished is connected, so its result cannot be missed.
    job->start();
}

void SecretStore::set(const QString& name, const QString& value,
                      std::function<void(ServiceResult<bool>)> done) {
    auto* job = newJob<QKeychain::WritePasswordJob>(service_, name);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [job, done = std::move(done)](QKeychain::Job*) {
                         if (job->error() == QKeychain::NoError)
                             done(true);
                         else
                             done(unavailable(*job));
                     });
    job->start();
}

void SecretStore::remove(const QString& name, std::function<void(ServiceResult<bool>)> done) {
    auto* job = newJob<QKeychain::DeletePasswordJob>(service_, name);
    QObject::connect(
        job, &QKeychain::Job::finished, job, [job, done = std::move(done)](QKeychain::Job*) {
            // EntryNotFound counts as success, so removing the same name twice answers true both
            // times.
            if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
                done(true);
            else
                done(unavailable(*job));
        });
    job->start();
}

}  // namespace orvane
